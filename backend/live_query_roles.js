// The LiveQuery server keeps each session's roles for a few seconds. When a user joins or
// leaves a review, its roles change at once, so that a removed participant gets no further
// events and a new one gets them from the start. Where several instances share Redis, a
// user's subscriptions may be on any of them: each change is told to all of them there.
'use strict';

let liveQueryServer = null;
let publisher = null;
let channel = '';

// With a Redis URL, joins the other instances: what one forgets, every one forgets.
async function useLiveQueryServer(server, { appId = '', redisURL = '' } = {}) {
  liveQueryServer = server;
  if (!redisURL) return;
  const { createClient } = require('redis');
  channel = `${appId}korvalenForget`;
  publisher = createClient({ url: redisURL });
  const subscriber = publisher.duplicate();
  for (const client of [publisher, subscriber]) {
    client.on('error', (err) => console.error(`korvalen-backend: Redis of the LiveQuery clean-up: ${err.message}`));
  }
  await Promise.all([publisher.connect(), subscriber.connect()]);
  await subscriber.subscribe(channel, (text) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    const done = message.userId ? forgetRolesHere(message.userId) : forgetSessionHere(message.sessionToken);
    done.catch((err) => console.error(`korvalen-backend: could not forget what another instance asked: ${err.message}`));
  });
}

// Tells the other instances; the one asked has forgotten already.
async function tellOthers(message) {
  if (publisher) await publisher.publish(channel, JSON.stringify(message));
}

// Role loads of the user's sessions that the LiveQuery server has under way. One begun before a
// membership change reads the roles as they were and caches them when it ends, after any clean-up
// made meanwhile. An expired session entry can still have one, so those are looked at too.
async function roleLoadsUnderWay(userId) {
  const entries = liveQueryServer.authCache.dump().map(([, entry]) => entry.value);
  const resolved = await Promise.all(entries.map((entry) => Promise.resolve(entry).catch(() => ({}))));
  return resolved
    .filter((found) => found && found.userId === userId && found.auth && found.auth.rolePromise)
    .map((found) => found.auth.rolePromise.catch(() => undefined));
}

// Waits until the LiveQuery server has forgotten the cached roles of every session of the user.
// parse-server's own notice (published when a user writes a role) is not awaited and only
// covers the writer, so the server's clean-up is called directly. That clean-up forgets the
// user's roles only through a session it still holds, while the roles stay cached longer than
// the sessions, so they are forgotten here too; loads under way are waited for and their
// result forgotten as well.
async function forgetCachedRoles(userId) {
  if (!userId) return;
  await forgetRolesHere(userId);
  await tellOthers({ userId });
}

async function forgetRolesHere(userId) {
  if (!liveQueryServer) return;
  if (typeof liveQueryServer._clearCachedRoles !== 'function') {
    throw new Error('this parse-server has no LiveQuery role cache clean-up');
  }
  const underWay = await roleLoadsUnderWay(userId);
  await forgetNow(userId);
  if (underWay.length === 0) return;
  await Promise.all(underWay);
  await forgetNow(userId);
}

async function forgetNow(userId) {
  await liveQueryServer._clearCachedRoles(userId);
  await liveQueryServer.cacheController.role.del(userId);
}

// Forgets what the LiveQuery server keeps of a session that has ended, so its subscriptions
// get no further events: the session's cached sign-in and the cached user behind it.
async function forgetSession(sessionToken) {
  if (!sessionToken) return;
  await forgetSessionHere(sessionToken);
  await tellOthers({ sessionToken });
}

async function forgetSessionHere(sessionToken) {
  if (!liveQueryServer || !sessionToken) return;
  liveQueryServer.authCache.delete(sessionToken);
  await liveQueryServer.cacheController.user.del(sessionToken);
}

module.exports = { useLiveQueryServer, forgetCachedRoles, forgetSession };
