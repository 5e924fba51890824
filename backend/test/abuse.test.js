'use strict';

// What an outside client can do with the public keys alone: guess passwords, flood the server,
// fill its logs, and reach the classes and the database the application never uses.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const crypto = require('node:crypto');
const { test } = require('node:test');
const {
  Parse, settings, master, strongPassword, uniqueEmail, newUser, pointerTo, refusal, withDatabase, rest,
} = require('./backend');
const { LiveQueryConnection } = require('./live_query');
const { createReview } = require('./review_fixture');

const state = settings.KORVALEN_BACKEND_STATE;
const logFiles = [path.join(state, 'server.log'), path.join(state, 'logs', 'parse-server.log'), path.join(state, 'logs', 'parse-server.err')];

const logSizes = () => logFiles.map((f) => fs.statSync(f).size);
const logsSince = (sizes) => logFiles.map((f, i) => {
  const fd = fs.openSync(f, 'r');
  try {
    const length = fs.fstatSync(fd).size - sizes[i];
    const buffer = Buffer.alloc(Math.max(0, length));
    fs.readSync(fd, buffer, 0, buffer.length, sizes[i]);
    return buffer.toString('utf8');
  } finally {
    fs.closeSync(fd);
  }
}).join('');

// The server writes a refused request's lines before it answers; a marker request that fails
// after it is logged after it, so once the marker is in the log the earlier lines are too.
async function logsAfter(sizes, work) {
  await work();
  const marker = `marker-${Date.now()}`;
  await rest('POST', 'functions/signUp', { body: { email: marker, password: 'x', displayName: 'm' } });
  for (let i = 0; i < 50; i += 1) {
    const text = logsSince(sizes);
    if (text.includes(marker)) return text;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the marker never reached the log');
}

test('wrong passwords lock the account, which then answers as an unknown one does', async () => {
  const a = await newUser();
  const unknown = await rest('POST', 'login', { body: { username: uniqueEmail(), password: strongPassword } });
  assert.equal(unknown.status, 404);
  for (let i = 0; i < 5; i += 1) {
    assert.equal((await refusal(Parse.User.logIn(a.email, 'Wrong1pass'))).code, Parse.Error.OBJECT_NOT_FOUND);
  }
  // The right password is refused while the account is locked, with the same answer.
  const locked = await rest('POST', 'login', { body: { username: a.email, password: strongPassword } });
  assert.deepEqual([locked.status, locked.json], [unknown.status, unknown.json]);
});

test('a password is checked only with the session of its own user', async () => {
  const a = await newUser();
  const b = await newUser();
  const check = (username, sessionToken) => rest('POST', 'verifyPassword', { body: { username, password: strongPassword }, sessionToken });
  const refused = [
    ['without a session', await check(a.email)],
    ['with an invalid session', await check(a.email, 'r:not-a-session')],
    ['for another user', await check(a.email, b.options.sessionToken)],
    ['inside a batch', await rest('POST', 'batch', {
      sessionToken: b.options.sessionToken,
      body: { requests: [{ method: 'POST', path: '/parse/verifyPassword', body: { username: a.email, password: strongPassword } }] },
    })],
  ];
  for (const [name, { status, json }] of refused) {
    assert.equal(status, 403, `${name}: ${JSON.stringify(json)}`);
    assert.equal(json.code, Parse.Error.OPERATION_FORBIDDEN, name);
  }
});

test('password checks are rate-limited per client, also for the right password', async () => {
  const a = await newUser();
  const check = () => rest('POST', 'verifyPassword', {
    body: { username: a.email, password: strongPassword }, sessionToken: a.options.sessionToken,
  });
  // Ten a window by default; a second run of the suite may find the window still closed.
  const statuses = [];
  for (let i = 0; i < 11 && !statuses.includes(429); i += 1) statuses.push((await check()).status);
  assert.equal(statuses.at(-1), 429, `statuses ${statuses}`);
  assert.ok(statuses.slice(0, -1).every((s) => s === 200), `statuses ${statuses}`);
});

test('a batch takes at most 50 requests', async () => {
  const a = await newUser();
  const probe = (n) => ({
    requests: Array.from({ length: n }, () => ({ method: 'GET', path: '/parse/classes/Agent', body: { limit: 1 } })),
  });
  const big = await rest('POST', 'batch', { body: probe(3000), sessionToken: a.options.sessionToken });
  assert.equal(big.status, 400);
  assert.match(big.json.error, /exceeds the limit of 50/);
  const fits = await rest('POST', 'batch', { body: probe(50), sessionToken: a.options.sessionToken });
  assert.equal(fits.status, 200);
  assert.equal(fits.json.length, 50);
});

test('deep JSON and a failed batch transaction answer 400, not 500', async () => {
  const a = await newUser();
  const deepJson = (levels) => `${'{"a":'.repeat(levels)}1${'}'.repeat(levels)}`;
  const deep = deepJson(5000);
  const cases = [
    ['deep body', () => rest('POST', 'classes/Review', { body: deep, sessionToken: a.options.sessionToken })],
    ['deep where', () => rest('GET', 'classes/Review', { query: { where: `{"title":{"$in":[${deepJson(100)}]}}` }, sessionToken: a.options.sessionToken })],
    ['deep function parameters', () => rest('POST', 'functions/signUp', { body: deep })],
    ['failed transaction', () => rest('POST', 'batch', {
      sessionToken: a.options.sessionToken,
      body: { transaction: true, requests: [{ method: 'POST', path: '/parse/classes/ReviewCommit', body: { hash: 'x' } }] },
    })],
  ];
  for (const [name, send] of cases) {
    const { status, json } = await send();
    assert.ok(status >= 400 && status < 500, `${name}: ${status}`);
    assert.ok(json && typeof json.error === 'string', `${name}: ${JSON.stringify(json)}`);
  }
  // The server still answers normally.
  assert.equal((await rest('GET', 'classes/Agent', { sessionToken: a.options.sessionToken, query: { limit: '1' } })).status, 200);

  // And it keeps the connection: a client's next request on it is answered too.
  const body = JSON.stringify({ transaction: true, requests: [{ method: 'POST', path: '/parse/classes/ReviewCommit', body: { hash: 'x' } }] });
  const request = (method, route, content = '') => `${method} /parse/${route} HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
    `X-Parse-Application-Id: ${settings.KORVALEN_APP_ID}\r\nX-Parse-Client-Key: ${settings.KORVALEN_CLIENT_KEY}\r\n` +
    `X-Parse-Session-Token: ${a.options.sessionToken}\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(content)}\r\n\r\n${content}`;
  const socket = net.connect(Number(new URL(settings.KORVALEN_SERVER_URL).port), '127.0.0.1');
  let received = '';
  let closed = false;
  const waiting = [];
  const answers = () => (received.match(/HTTP\/1\.1 \d+/g) || []).map((line) => Number(line.slice(9)));
  const settle = () => waiting.splice(0).forEach((w) => w());
  socket.on('data', (data) => { received += data; settle(); });
  socket.on('close', () => { closed = true; settle(); });
  const answered = async (count) => {
    while (answers().length < count) {
      if (closed) throw new Error(`the server closed the connection after ${answers()}`);
      await new Promise((resolve) => waiting.push(resolve));
    }
  };
  try {
    socket.write(request('POST', 'batch', body));
    await answered(1);
    socket.write(request('GET', 'classes/Agent?limit=1'));
    await answered(2);
    assert.deepEqual(answers(), [400, 200]);
  } finally {
    socket.destroy();
  }
});

test('the logs hold no session token nor password, and stay short for huge parameters', async () => {
  const a = await newUser();
  const password = 'Quo"te1\\"x"y';
  const sizes = logSizes();
  const text = await logsAfter(sizes, async () => {
    // A huge anonymous sign-up and AI call, a sign-up that fails with a quoted password, and a
    // LiveQuery subscription that fails.
    await rest('POST', 'functions/signUp', { body: { email: 'x', password: `A1${'p'.repeat(10 * 1024 * 1024)}`, displayName: 'd' } });
    await rest('POST', 'functions/signUp', { body: { email: 'not-an-address', password, displayName: 'Quote' } });
    await rest('POST', 'functions/sendAiPrompt', { body: { prompt: 'p', model: 'm'.repeat(10 * 1024 * 1024), vendor: 'xai' } });
    const socket = await LiveQueryConnection.open(a.options.sessionToken);
    try {
      await assert.rejects(socket.subscribe('_Role', {}, a.options.sessionToken), /Permission denied/);
      await assert.rejects(socket.subscribe('Review', { title: { $regex: '(' } }, a.options.sessionToken), /regular expression/);
    } finally {
      socket.close();
    }
  });
  // Other suites log at the same time; 10 MB parameters once added 30 MB.
  assert.ok(text.length < 1024 * 1024, `the logs grew by ${text.length} characters`);
  assert.ok(!text.includes(a.options.sessionToken), 'a session token is in the log');
  for (const part of ['Quo"te1', 'Quo\\"te1', '\\\\\\"x']) assert.ok(!text.includes(part), `the password shows as ${part}`);
  assert.ok(!text.includes('pppppppppppppppppppppppppppppppp'), 'the huge password is in the log');
});

test('logs and state are the owner\'s only', () => {
  for (const file of [...logFiles, path.join(state, 'pg.password'), path.join(state, 'master.key')]) {
    assert.equal(fs.statSync(file).mode & 0o077, 0, `${file} is open to others`);
  }
  // The cluster's socket folder sits beside the cluster, which pg.location names when the
  // cluster could not live in the state folder.
  const location = path.join(state, 'pg.location');
  const clusterHome = fs.existsSync(location) ? path.dirname(fs.readFileSync(location, 'utf8').trim()) : state;
  for (const folder of [path.join(state, 'logs'), path.join(state, 'files'), path.join(clusterHome, 'run')]) {
    assert.equal(fs.statSync(folder).mode & 0o077, 0, `${folder} is open to others`);
  }
  // The state folder lets PostgreSQL's own user pass when the backend runs as root; nobody else.
  assert.equal(fs.statSync(state).mode & 0o007, 0, 'the state folder is open to others');
});

test('the database takes no connection without its password', async () => {
  for (const password of ['', 'wrong-password']) {
    await assert.rejects(withDatabase(() => null, { password }), /password/, `password "${password}"`);
  }
  assert.equal(await withDatabase(async (db) => (await db.query('select 1 as one')).rows[0].one), 1);
});

test('installations and sessions take no client creates nor new columns', async () => {
  const a = await newUser();
  const installation = { deviceType: 'ios', installationId: crypto.randomUUID() };
  for (const sessionToken of [undefined, a.options.sessionToken]) {
    const created = await rest('POST', 'installations', { body: installation, sessionToken });
    assert.ok(created.status >= 400, `installation created: ${created.status}`);
  }
  const column = await rest('POST', 'installations', { body: { ...installation, extra: 'x' }, sessionToken: a.options.sessionToken });
  assert.ok(column.status >= 400);
  const [session] = await new Parse.Query(Parse.Session).find(a.options);
  assert.ok(session, 'the user sees its own session');
  const widened = await rest('PUT', `sessions/${session.id}`, { body: { extra: 'x' }, sessionToken: a.options.sessionToken });
  assert.ok(widened.status >= 400, `session column added: ${widened.status}`);
  const made = await rest('POST', 'sessions', { body: {}, sessionToken: a.options.sessionToken });
  assert.ok(made.status >= 400, `session created: ${made.status}`);
  assert.equal(await new Parse.Query('_Installation').equalTo('installationId', installation.installationId).count(master), 0);
});

test('a session that signs out gets no further live events', async () => {
  const a = await newUser('Ada');
  const b = await newUser('Bob');
  // A second session, from another installation (the SDK ends its own earlier one).
  const second = (await rest('POST', 'login', { body: { username: a.email, password: strongPassword } })).json.sessionToken;
  const { review } = await createReview(b, { chosen: [[a, 'reviewer']] });
  const forA = { targetUser: pointerTo(a.user).toPointer() };
  const socket = await LiveQueryConnection.open(a.options.sessionToken);
  try {
    const leaving = await socket.subscribe('Notification', forA, a.options.sessionToken);
    const staying = await socket.subscribe('Notification', forA, second);
    const notify = (message) => new Parse.Object('Notification')
      .save({ targetUser: pointerTo(a.user), review, message, type: 'annotationAdded' }, b.options);
    // Both subscriptions are served first, so the session's sign-in is cached.
    const before = await notify('before');
    await socket.waitFor((m) => m.requestId === leaving && m.object?.objectId === before.id);

    assert.equal((await rest('POST', 'logout', { sessionToken: a.options.sessionToken })).status, 200);
    const after = await notify('after');
    const marker = await notify('marker');
    await socket.waitFor((m) => m.requestId === staying && m.object?.objectId === marker.id);
    assert.ok(socket.events(staying).some((m) => m.object.objectId === after.id));
    assert.deepEqual(socket.events(leaving).map((m) => m.object.objectId), [before.id]);
  } finally {
    socket.close();
  }
});
