'use strict';

// A backend of two instances behind one address, sharing Redis: live events cross instances,
// rate limits count the same on each and outlast a restart, and an instance that ends comes
// back with its subscribers. Runs on a backend of its own with a tight sign-up limit.
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const Parse = require('parse/node');
const { OwnBackend, waitUntil } = require('./own_backend');

const signUpLimit = 3;
const password = 'Korvalen1x';

// The Parse SDK's LiveQuery client (its reconnects and re-subscriptions are what is tried
// here), signing in as the application does: with the client key.
class ApplicationLiveQueryClient extends Parse.LiveQueryClient {
  constructor(settings, liveQueryUrl, sessionToken) {
    super({ applicationId: settings.KORVALEN_APP_ID, serverURL: liveQueryUrl, sessionToken });
    this.clientKey = settings.KORVALEN_CLIENT_KEY;
  }

  _handleWebSocketOpen() {
    this.socket.send(JSON.stringify({
      op: 'connect', applicationId: this.applicationId, clientKey: this.clientKey, sessionToken: this.sessionToken,
    }));
  }

  // The SDK's own close leaves a reconnect it has planned to go ahead.
  close() {
    clearTimeout(this.reconnectHandle);
    return super.close();
  }
}

// Collects what one subscription delivers: how often it was (re)subscribed and the rows made.
function watch(subscription) {
  const seen = { opened: 0, created: [] };
  subscription.on('open', () => { seen.opened += 1; });
  subscription.on('create', (object) => seen.created.push(object.get('message')));
  return seen;
}

describe('a backend of two instances sharing Redis', { timeout: 600000 }, () => {
  const backend = new OwnBackend({
    offset: 3,
    env: { KORVALEN_BACKEND_INSTANCES: '2', KORVALEN_RATE_LIMIT_SIGN_UP: `${signUpLimit}/3600` },
  });
  let instances;
  let user;
  const clients = [];

  before(async () => {
    await backend.start();
    instances = backend.settings.KORVALEN_INSTANCE_URLS.split(' ');
    // The SDK's LiveQuery client needs an initialised SDK; every REST call here goes by fetch.
    Parse.initialize(backend.settings.KORVALEN_APP_ID);
    assert.equal(instances.length, 2);
    // Made with the master key, so that the sign-up limit has counted nothing yet.
    const username = `cluster-${Date.now()}@example.com`;
    const made = await backend.request('POST', '/users', { username, email: username, password }, { master: true });
    assert.equal(made.status, 201, JSON.stringify(made.body));
    const signedIn = await backend.request('POST', '/login', { username, password });
    assert.equal(signedIn.status, 200, JSON.stringify(signedIn.body));
    user = signedIn.body;
  });

  after(async () => {
    await Promise.all(clients.map((client) => client.close()));
    await backend.remove();
  });

  const liveQueryUrl = (serverUrl) => serverUrl.replace(/^http/, 'ws');

  async function subscribe(serverUrl, sessionToken = user.sessionToken) {
    const client = new ApplicationLiveQueryClient(backend.settings, liveQueryUrl(serverUrl), sessionToken);
    clients.push(client);
    client.on('error', () => {});
    client.open();
    const query = new Parse.Query('Notification').equalTo('targetUser', Parse.User.createWithoutData(user.objectId));
    const subscription = client.subscribe(query, sessionToken);
    const seen = watch(subscription);
    await waitUntil('the subscription to be made', () => seen.opened > 0);
    return seen;
  }

  async function notify(serverUrl, message) {
    const reply = await backend.request('POST', '/classes/Notification', {
      targetUser: { __type: 'Pointer', className: '_User', objectId: user.objectId }, type: 'reviewCreated', message,
    }, { master: true, serverUrl });
    assert.equal(reply.status, 201, JSON.stringify(reply.body));
  }

  test('a row saved through one instance reaches subscribers on the other and behind the balancer', async () => {
    const onFirst = await subscribe(instances[0]);
    const behindBalancer = await subscribe(backend.settings.KORVALEN_SERVER_URL);
    await notify(instances[1], 'saved through the second');
    await waitUntil('the event on the first instance', () => onFirst.created.includes('saved through the second'));
    await waitUntil('the event behind the balancer', () => behindBalancer.created.includes('saved through the second'));
  });

  test('a sign-out through one instance ends the live events of that session on the other', async () => {
    const session = await backend.request('POST', '/login', { username: user.username, password }, { serverUrl: instances[1] });
    assert.equal(session.status, 200);
    const signedOut = await subscribe(instances[0], session.body.sessionToken);
    // Another session of the same user, still signed in, shows when an event has been handed out.
    const stillIn = await subscribe(instances[0]);
    const out = await backend.request('POST', '/logout', {}, { serverUrl: instances[1], sessionToken: session.body.sessionToken });
    assert.equal(out.status, 200);
    await notify(instances[1], 'after the sign-out');
    await notify(instances[1], 'and one more');
    await waitUntil('the events for the session still in', () => stillIn.created.includes('and one more'));
    assert.deepEqual(signedOut.created, []);
  });

  test('the sign-up limit counts across both instances, apart from other limits, and outlasts a restart', async () => {
    const signUp = (serverUrl, n) => backend.request('POST', '/functions/signUp', {
      email: `limit-${n}-${Date.now()}@example.com`, password, displayName: 'Limit',
    }, { serverUrl });
    const signIn = (serverUrl) => backend.request('POST', '/login', { username: user.username, password }, { serverUrl });
    for (let n = 0; n < signUpLimit; n++) {
      const through = instances[n % 2];
      assert.equal((await signUp(through, n)).status, 200, `sign-up ${n + 1} through ${through}`);
      // Other limited calls in between count in their own limits, not in the sign-up's.
      assert.equal((await signIn(through)).status, 200);
    }
    for (const through of instances) {
      const refused = await signUp(through, 'over');
      assert.equal(refused.body.error, 'Too many requests; try again later.', `through ${through}`);
    }

    await backend.run('stop');
    await backend.run('start');
    const afterRestart = await signUp(backend.settings.KORVALEN_SERVER_URL, 'after restart');
    assert.equal(afterRestart.body.error, 'Too many requests; try again later.');
  });

  test('an instance ended with kill -9 comes back and its subscriptions resume', async () => {
    const seen = await subscribe(instances[0]);
    const killed = backend.pid('instance-1.pid');
    process.kill(killed, 'SIGKILL');
    await waitUntil('the first instance to be started again', async () => {
      let pid;
      try {
        pid = backend.pid('instance-1.pid');
      } catch {
        return false;
      }
      return pid !== killed && (await backend.request('GET', '/health', undefined, { serverUrl: instances[0] })).status === 200;
    }, 60000);
    // The client reconnects on its own, after a pause of up to a few seconds, and subscribes again.
    await waitUntil('the subscription to be made again', () => seen.opened > 1, 60000);
    await notify(instances[1], 'after the restart');
    await waitUntil('the event after the restart', () => seen.created.includes('after the restart'));
  });
});
