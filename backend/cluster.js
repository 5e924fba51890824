// Several instances of the backend (server.js) behind one address: a round-robin TCP balancer,
// which carries LiveQuery's web sockets as it carries HTTP, and a supervisor that starts an
// instance again when it ends. Instance i listens on the balancer's port + i. The instances
// share the database, the files folder and Redis (KORVALEN_REDIS_URL); scripts/backend starts
// Redis and PostgreSQL before this and hands every server setting on through the environment.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

const host = '127.0.0.1';
const port = Number(process.env.KORVALEN_BACKEND_PORT || 1337);
const count = Number(process.env.KORVALEN_BACKEND_INSTANCES || 2);
const stateDir = process.env.KORVALEN_BACKEND_STATE;
const publicServerURL = `http://${host}:${port}/parse`;
// An instance gets this long to answer its health check after it starts.
const startLimitMs = 120000;

function log(message) {
  console.log(`korvalen-backend: ${message}`);
}

if (!stateDir || !Number.isSafeInteger(count) || count < 1) {
  console.error('korvalen-backend: cluster.js needs KORVALEN_BACKEND_STATE and KORVALEN_BACKEND_INSTANCES');
  process.exit(2);
}

const instances = Array.from({ length: count }, (_, i) => ({
  number: i + 1, port: port + i + 1, child: null, ready: false, startedAt: 0, restartDelayMs: 500,
}));
let stopping = false;

const pidFile = (instance) => path.join(stateDir, `instance-${instance.number}.pid`);

function healthy(instancePort) {
  return new Promise((resolve) => {
    const request = http.get({ host, port: instancePort, path: '/parse/health', timeout: 2000 }, (reply) => {
      reply.resume();
      resolve(reply.statusCode === 200);
    });
    request.on('timeout', () => request.destroy());
    request.on('error', () => resolve(false));
  });
}

// Starts one instance and resolves once it answers (true) or has ended or given up (false).
async function start(instance) {
  const child = spawn(process.execPath, [path.join(__dirname, 'server.js')], {
    cwd: __dirname,
    env: { ...process.env, KORVALEN_BACKEND_PORT: String(instance.port), KORVALEN_PUBLIC_SERVER_URL: publicServerURL },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  instance.child = child;
  instance.startedAt = Date.now();
  fs.writeFileSync(pidFile(instance), `${child.pid}\n`, { mode: 0o600 });
  child.on('exit', (code, signal) => {
    instance.child = null;
    instance.ready = false;
    fs.rmSync(pidFile(instance), { force: true });
    if (stopping) return;
    // One that keeps ending at once waits longer each time, up to ten seconds.
    const lasted = Date.now() - instance.startedAt;
    instance.restartDelayMs = lasted > 30000 ? 500 : Math.min(instance.restartDelayMs * 2, 10000);
    log(`instance ${instance.number} (port ${instance.port}) ended (${signal || `exit code ${code}`}); ` +
      `starting it again in ${instance.restartDelayMs} ms`);
    setTimeout(() => {
      if (!stopping) start(instance);
    }, instance.restartDelayMs);
  });
  const end = Date.now() + startLimitMs;
  while (instance.child === child && Date.now() < end) {
    if (await healthy(instance.port)) {
      if (instance.child !== child) break;
      instance.ready = true;
      return true;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  if (instance.child === child) {
    log(`instance ${instance.number} (port ${instance.port}) did not answer; ending it`);
    child.kill('SIGKILL');
  }
  return false;
}

// The balancer: each connection goes to the next instance that answers, in turn.
let turn = 0;
const sockets = new Set();

function track(socket) {
  sockets.add(socket);
  socket.on('close', () => sockets.delete(socket));
}

function relay(client, candidates) {
  const instance = candidates.shift();
  if (!instance) {
    client.destroy();
    return;
  }
  const upstream = net.connect(instance.port, host);
  track(upstream);
  const refused = () => relay(client, candidates);
  upstream.once('error', refused);
  upstream.once('connect', () => {
    upstream.off('error', refused);
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
    client.on('close', () => upstream.destroy());
    client.pipe(upstream);
    upstream.pipe(client);
    client.resume();
  });
}

const balancer = net.createServer((client) => {
  track(client);
  client.pause();
  client.on('error', () => {});
  const ready = instances.filter((instance) => instance.ready);
  turn = (turn + 1) % Math.max(ready.length, 1);
  relay(client, [...ready.slice(turn), ...ready.slice(0, turn)]);
});

async function stop() {
  if (stopping) return;
  stopping = true;
  balancer.close();
  for (const socket of sockets) socket.destroy();
  const running = instances.map((instance) => instance.child).filter(Boolean);
  await Promise.all(running.map((child) => new Promise((resolve) => {
    const kill = setTimeout(() => child.kill('SIGKILL'), 8000);
    child.once('exit', () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill('SIGTERM');
  })));
  process.exit(0);
}

async function main() {
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  // One after another: the first makes or migrates the schema and seeds the rows, the others
  // start on a database that is ready.
  for (const instance of instances) {
    if (!(await start(instance))) {
      console.error(`korvalen-backend: instance ${instance.number} did not start; stopping`);
      await stop();
    }
  }
  await new Promise((resolve, reject) => {
    balancer.once('error', reject);
    balancer.listen(port, host, resolve);
  });
  log(`${count} instances on ports ${port + 1}-${port + count}, listening on ${publicServerURL}`);
}

main().catch(async (err) => {
  console.error('korvalen-backend: failed to start:', err && err.message ? err.message : err);
  await stop();
});
