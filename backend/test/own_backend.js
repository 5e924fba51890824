// Test fixture: a backend of the test's own, started and stopped through scripts/backend in a
// fresh state folder, for tests that end its processes or start it with settings of their own.
// The folder is named after the port, so that a run that was killed before it could clean up
// leaves nothing that keeps the next one from starting.
// Its ports are the suite's own (KORVALEN_BACKEND_PORT, KORVALEN_PG_PORT,
// KORVALEN_FAKE_VENDOR_PORT, as scripts/backend reads them) plus an offset per test, so that it
// disturbs neither the shared test backend nor another such test.
'use strict';

const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.resolve(__dirname, '../../scripts/backend');

function readEnvFile(file) {
  const settings = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) settings[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return settings;
}

// Polls `check` until it gives a true value, which it resolves with; fails after `limitMs`.
async function waitUntil(what, check, limitMs = 30000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// A process that has ended may stay a zombie until its parent reaps it.
function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

class OwnBackend {
  constructor({ offset, env = {} }) {
    const port = Number(process.env.KORVALEN_BACKEND_PORT || 1337);
    const pgPort = Number(process.env.KORVALEN_PG_PORT || 54329);
    const fakePort = Number(process.env.KORVALEN_FAKE_VENDOR_PORT || port + 10000);
    this.port = port + offset;
    this.state = path.join(os.tmpdir(), `korvalen-own-backend-${this.port}`);
    this.env = {
      ...process.env,
      KORVALEN_BACKEND_STATE: this.state,
      KORVALEN_BACKEND_PORT: String(this.port),
      KORVALEN_PG_PORT: String(pgPort + offset),
      KORVALEN_REDIS_PORT: String(pgPort + 1000 + offset),
      KORVALEN_FAKE_VENDOR_PORT: String(fakePort + offset),
      ...env,
    };
    this.settings = null;
  }

  // Runs `scripts/backend <command>`; fails with its output when it fails.
  run(command) {
    return new Promise((resolve, reject) => {
      execFile(script, [command], { env: this.env, timeout: 180000 }, (err, stdout, stderr) => {
        if (err) reject(new Error(`scripts/backend ${command} failed: ${err.message}\n${stdout}${stderr}`));
        else resolve(stdout);
      });
    });
  }

  async start() {
    if (fs.existsSync(this.state)) await this.remove();
    fs.mkdirSync(this.state, { mode: 0o700 });
    await this.run('start');
    this.settings = readEnvFile(path.join(this.state, 'connection.env'));
    return this;
  }

  // Stops everything it runs and removes its state folder (and a cluster kept elsewhere).
  async remove() {
    try {
      await this.run('stop');
    } finally {
      const location = this.pgData();
      fs.rmSync(this.state, { recursive: true, force: true });
      if (!location.startsWith(this.state)) fs.rmSync(path.dirname(location), { recursive: true, force: true });
    }
  }

  pgData() {
    try {
      return fs.readFileSync(path.join(this.state, 'pg.location'), 'utf8').trim();
    } catch {
      return path.join(this.state, 'pg');
    }
  }

  pid(file) {
    return Number(fs.readFileSync(path.join(this.state, file), 'utf8').trim().split('\n')[0]);
  }

  // Ends PostgreSQL at once, the postmaster and every process of it together, as a crash would,
  // and resolves once they are gone.
  async killPostgres() {
    const postmaster = Number(fs.readFileSync(path.join(this.pgData(), 'postmaster.pid'), 'utf8').split('\n')[0]);
    // Stopped, it starts no new process between the listing of its children and the kill.
    process.kill(postmaster, 'SIGSTOP');
    const children = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === postmaster;
      } catch {
        return false;
      }
    }).map(Number);
    // The children first: the stopped postmaster cannot tell them it has gone, so none of them
    // ends in its own way (writing its last words) before the kill reaches it.
    const all = [...children, postmaster];
    for (const pid of all) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch (err) {
        if (err.code !== 'ESRCH') throw err;
      }
    }
    await waitUntil('PostgreSQL to end', () => all.every((pid) => !alive(pid)));
  }

  // A REST call with the application's keys (and the master key when asked); gives
  // { status, body } and never throws for a refused or unreachable server.
  async request(method, route, body, { serverUrl = this.settings.KORVALEN_SERVER_URL, master = false, sessionToken } = {}) {
    const headers = {
      'X-Parse-Application-Id': this.settings.KORVALEN_APP_ID,
      'X-Parse-Client-Key': this.settings.KORVALEN_CLIENT_KEY,
      'Content-Type': 'application/json',
      ...(master ? { 'X-Parse-Master-Key': this.settings.KORVALEN_MASTER_KEY } : {}),
      ...(sessionToken ? { 'X-Parse-Session-Token': sessionToken } : {}),
    };
    try {
      const reply = await fetch(`${serverUrl}${route}`, {
        method, headers, body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(10000),
      });
      const text = await reply.text();
      let parsed;
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = text;
      }
      return { status: reply.status, body: parsed };
    } catch (err) {
      return { status: 0, body: err.message };
    }
  }

  async withDatabase(work) {
    const { Client } = require('pg');
    const client = new Client({
      host: '127.0.0.1', port: Number(this.env.KORVALEN_PG_PORT), user: 'postgres', database: 'korvalen',
      password: fs.readFileSync(path.join(this.state, 'pg.password'), 'utf8').trim(),
    });
    await client.connect();
    try {
      return await work(client);
    } finally {
      await client.end();
    }
  }
}

// Starts a backend of the test's own; `t.after` stops and removes it, also when the test fails.
async function ownBackend(t, { offset, env = {} }) {
  const backend = new OwnBackend({ offset, env });
  t.after(() => backend.remove());
  return backend.start();
}

module.exports = { OwnBackend, ownBackend, waitUntil };
