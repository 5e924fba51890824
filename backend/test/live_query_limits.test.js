'use strict';

// The LiveQuery server's bounds. They are crossed on a LiveQuery server of the test's own with
// small limits (the shared backend serves other suites meanwhile); the application's own use
// is checked against the running backend.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { test, before, after, afterEach } = require('node:test');
const WebSocket = require('ws');
const { newUser, pointerTo, settings } = require('./backend');
const { LiveQueryConnection } = require('./live_query');
const { createReview } = require('./review_fixture');

let child;
let url;
let opened = [];

before(async () => {
  child = spawn(process.execPath, [path.join(__dirname, 'live_query_limits_server.js')], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: {
      ...process.env,
      KORVALEN_LIVEQUERY_SUBSCRIPTIONS_PER_CONNECTION: '3',
      KORVALEN_LIVEQUERY_SUBSCRIPTIONS_PER_USER: '5',
      KORVALEN_LIVEQUERY_CONNECTIONS_PER_ADDRESS: '4',
      KORVALEN_LIVEQUERY_CONNECT_SECONDS: '1',
    },
  });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const found = /^listening on (\d+)$/m.exec(text);
      if (found) resolve(Number(found[1]));
    });
    child.once('exit', (code) => reject(new Error(`the LiveQuery server ended at start (${code})`)));
  });
  url = `ws://127.0.0.1:${port}/`;
});

after(() => child.kill());

// Each test starts with none of its connections open, also on the server's side (the client
// sees a connection closed before the server counts it gone; a refused one then tells).
afterEach(async () => {
  await Promise.all(opened.map((socket) => {
    const done = socket.socket.readyState === WebSocket.CLOSED ? Promise.resolve() : closed(socket.socket);
    socket.close();
    return done;
  }));
  opened = [];
});

async function connection(who) {
  const socket = await LiveQueryConnection.open(who.options.sessionToken, url);
  opened.push(socket);
  return socket;
}

// The client sees its connection closed a moment before the server counts it gone.
async function soon(attempt) {
  for (let tries = 1; ; tries += 1) {
    try {
      return await attempt();
    } catch (err) {
      if (tries === 100) throw err;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

const closed = (ws) => new Promise((resolve) => ws.once('close', (code) => resolve(code)));
const forMe = (who) => ({ targetUser: pointerTo(who.user).toPointer() });
const subscribe = (socket, who) => socket.subscribe('Notification', forMe(who), who.options.sessionToken);

test('subscriptions are bounded per connection and per user, and freed by unsubscribing', async () => {
  const a = await newUser('Ada');
  const b = await newUser('Bob');
  const first = await connection(a);
  const ids = [await subscribe(first, a), await subscribe(first, a), await subscribe(first, a)];
  await assert.rejects(subscribe(first, a), /At most 3 subscriptions on one connection/);
  first.send({ op: 'unsubscribe', requestId: ids[0] });
  await first.waitFor((m) => m.op === 'unsubscribed' && m.requestId === ids[0]);
  await subscribe(first, a);

  const second = await connection(a);
  await subscribe(second, a);
  await subscribe(second, a);
  await assert.rejects(subscribe(second, a), /At most 5 subscriptions for one user/);
  // Another user is counted apart.
  await subscribe(await connection(b), b);
  first.close();
  await soon(() => subscribe(second, a));
});

test('connections are bounded per client address, and a closed one makes room', async () => {
  const a = await newUser();
  const sockets = [];
  // Connections of the previous test may still be closing on the server.
  for (;;) {
    try {
      sockets.push(await connection(a));
    } catch {
      break;
    }
    if (sockets.length > 4) assert.fail('a fifth connection from one address was taken');
  }
  assert.ok(sockets.length >= 1);
  const refused = new WebSocket(url);
  assert.equal(await closed(refused), 1008);
  sockets[0].close();
  await soon(() => connection(a));
});

test('a socket that sends no valid connect is closed', { timeout: 30000 }, async () => {
  for (const opening of [() => {}, (ws) => ws.send(JSON.stringify({ op: 'connect', applicationId: 'wrong' }))]) {
    const ws = new WebSocket(url);
    await new Promise((resolve) => ws.once('open', resolve));
    opening(ws);
    assert.equal(await closed(ws), 1008);
  }
});

test('the application\'s own use stays under the limits: a dozen subscriptions on one connection', async () => {
  const a = await newUser('Ada');
  const b = await newUser('Bob');
  const { review } = await createReview(a, { chosen: [[b, 'reviewer']] });
  const reviewPointer = review.toPointer();
  const socket = await LiveQueryConnection.open(a.options.sessionToken, settings.KORVALEN_LIVEQUERY_URL);
  try {
    const wanted = [['Notification', forMe(a)], ['Review', { objectId: review.id }]];
    for (const className of ['ReviewUser', 'ReviewAgent', 'ReviewCommit', 'ReviewAnnotation']) {
      wanted.push([className, { review: reviewPointer }], [className, { review: reviewPointer }]);
    }
    wanted.push(['Review', { objectId: review.id }], ['Notification', forMe(a)]);
    assert.ok(wanted.length >= 12);
    for (const [className, where] of wanted) await socket.subscribe(className, where, a.options.sessionToken);
  } finally {
    socket.close();
  }
});
