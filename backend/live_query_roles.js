// The LiveQuery server keeps each session's roles for a few seconds. When a user joins or
// leaves a review, its roles change at once, so that a removed participant gets no further
// events and a new one gets them from the start.
'use strict';

let liveQueryServer = null;

function useLiveQueryServer(server) {
  liveQueryServer = server;
}

// Waits until the LiveQuery server has forgotten the cached roles of every session of the user.
// parse-server's own notice (published when a user writes a role) is not awaited and only
// covers the writer, so the server's clean-up is called directly.
async function forgetCachedRoles(userId) {
  if (!liveQueryServer || !userId) return;
  if (typeof liveQueryServer._clearCachedRoles !== 'function') {
    throw new Error('this parse-server has no LiveQuery role cache clean-up');
  }
  await liveQueryServer._clearCachedRoles(userId);
}

// Forgets what the LiveQuery server keeps of a session that has ended, so its subscriptions
// get no further events: the session's cached sign-in and the cached user behind it.
async function forgetSession(sessionToken) {
  if (!liveQueryServer || !sessionToken) return;
  liveQueryServer.authCache.delete(sessionToken);
  await liveQueryServer.cacheController.user.del(sessionToken);
}

module.exports = { useLiveQueryServer, forgetCachedRoles, forgetSession };
