// Bounds of the LiveQuery server: subscriptions per connection and per user, connections per
// client address, and a connection that has not signed in with a valid "connect" within a few
// seconds is closed. Every subscription is matched against every saved row of its class, so
// unbounded ones slow down every save for everyone. The limits are far above what the
// application uses (one connection per signed-in client, about a dozen subscriptions on it).
// Counts are kept per server process.
'use strict';

const { WSAdapter } = require('parse-server/lib/Adapters/WebSocketServer/WSAdapter');
const WebSocket = require('ws');

// Far above the few hundred characters of the application's largest subscribe message.
const maxMessageBytes = 1024 * 1024;
const POLICY_VIOLATION = 1008;
const TOO_MANY = 1; // the LiveQuery protocol's code for a request it refuses

const defaults = {
  subscriptionsPerConnection: 200,
  subscriptionsPerUser: 500,
  connectionsPerAddress: 100,
  connectSeconds: 10,
};

const settingNames = {
  subscriptionsPerConnection: 'KORVALEN_LIVEQUERY_SUBSCRIPTIONS_PER_CONNECTION',
  subscriptionsPerUser: 'KORVALEN_LIVEQUERY_SUBSCRIPTIONS_PER_USER',
  connectionsPerAddress: 'KORVALEN_LIVEQUERY_CONNECTIONS_PER_ADDRESS',
  connectSeconds: 'KORVALEN_LIVEQUERY_CONNECT_SECONDS',
};

// Each limit from the environment, else its default; 0 turns it off.
function limitsFromEnvironment(env = process.env) {
  const limits = {};
  for (const [key, name] of Object.entries(settingNames)) {
    const text = env[name];
    const n = Number(text);
    const valid = text !== undefined && text !== '' && Number.isSafeInteger(n) && n >= 0;
    if (text && !valid) console.error(`korvalen-backend: ${name} must be a whole number; using ${defaults[key]}`);
    limits[key] = valid ? n : defaults[key];
  }
  return limits;
}

const limits = limitsFromEnvironment();
let liveQueryServer = null;
const connectionsOf = new Map(); // client address -> open connections
const subscriptionsOf = new Map(); // user id -> subscriptions on all connections

const within = (limit, count) => limit === 0 || count < limit;
const bump = (map, key, by) => {
  const n = (map.get(key) || 0) + by;
  if (n > 0) map.set(key, n);
  else map.delete(key);
};

// The user behind a session token, through the LiveQuery server's own cache of sign-ins.
async function userOf(sessionToken) {
  if (!sessionToken) return null;
  if (!liveQueryServer) return `session:${sessionToken}`;
  try {
    const { userId } = await liveQueryServer.getAuthForSessionToken(sessionToken);
    return userId || null;
  } catch {
    return null;
  }
}

function refuse(ws, requestId, error) {
  ws.send(JSON.stringify({ op: 'error', code: TOO_MANY, error, reconnect: false, requestId }));
}

function closeNow(ws, reason) {
  ws.close(POLICY_VIOLATION, reason);
  // A client that does not answer the closing handshake loses the socket anyway.
  setTimeout(() => ws.terminate(), 2000).unref();
}

// Follows one connection: its messages pass in order, a subscribe past a limit is answered
// here and never reaches the LiveQuery server.
function follow(ws, address) {
  const subscriptions = new Map(); // request id -> { user, confirmed }
  let sessionToken;
  let connected = false;
  let queue = Promise.resolve();

  const release = (requestId) => {
    const found = subscriptions.get(requestId);
    if (!found) return;
    subscriptions.delete(requestId);
    if (found.user) bump(subscriptionsOf, found.user, -1);
  };

  const timer = limits.connectSeconds > 0
    ? setTimeout(() => { if (!connected) closeNow(ws, 'No valid connect in time'); }, limits.connectSeconds * 1000)
    : null;

  // The server's answers tell which connect and subscriptions it took. Events are sent the
  // most and are never looked into.
  const send = ws.send.bind(ws);
  ws.send = (message, ...rest) => {
    if (typeof message === 'string' && message.length < 4096) {
      if (message.startsWith('{"op":"connected"')) {
        connected = true;
        if (timer) clearTimeout(timer);
      } else if (message.startsWith('{"op":"subscribed"') || message.startsWith('{"op":"error"')) {
        try {
          const { op, requestId } = JSON.parse(message);
          const found = subscriptions.get(requestId);
          if (found && op === 'subscribed') found.confirmed = true;
          else if (found && !found.confirmed) release(requestId);
        } catch {
          // Not ours to judge.
        }
      }
    }
    return send(message, ...rest);
  };

  async function admit(request, deliver) {
    if (request.op === 'connect') {
      sessionToken = request.sessionToken;
      return deliver();
    }
    if (request.op === 'unsubscribe') {
      release(request.requestId);
      return deliver();
    }
    // What the LiveQuery server refuses by itself is passed on uncounted.
    if (request.op !== 'subscribe' || !connected || !Number.isInteger(request.requestId) ||
        subscriptions.has(request.requestId)) return deliver();
    if (!within(limits.subscriptionsPerConnection, subscriptions.size)) {
      return refuse(ws, request.requestId, `At most ${limits.subscriptionsPerConnection} subscriptions on one connection`);
    }
    const user = await userOf(request.sessionToken || sessionToken);
    if (user && !within(limits.subscriptionsPerUser, subscriptionsOf.get(user) || 0)) {
      return refuse(ws, request.requestId, `At most ${limits.subscriptionsPerUser} subscriptions for one user`);
    }
    subscriptions.set(request.requestId, { user, confirmed: false });
    if (user) bump(subscriptionsOf, user, 1);
    return deliver();
  }

  const deliverToServer = ws.onmessage;
  ws.onmessage = (event) => {
    let request = null;
    try {
      request = JSON.parse(event.data);
    } catch {
      // The LiveQuery server answers what it cannot read.
    }
    const deliver = () => deliverToServer.call(ws, event);
    queue = queue.then(() => (request && typeof request === 'object' ? admit(request, deliver) : deliver()))
      .catch((err) => console.error(`korvalen-backend: a LiveQuery message failed: ${err.message}`));
  };

  ws.once('close', () => {
    if (timer) clearTimeout(timer);
    for (const requestId of [...subscriptions.keys()]) release(requestId);
    bump(connectionsOf, address, -1);
  });
}

// The LiveQuery server's web-socket server, with the limits on every connection.
class LimitedWebSocketAdapter extends WSAdapter {
  start() {
    const wss = new WebSocket.Server({ server: this.options.server, maxPayload: maxMessageBytes });
    wss.on('listening', this.onListen);
    wss.on('error', this.onError);
    wss.on('connection', (ws, req) => {
      const address = req.socket.remoteAddress || '';
      if (!within(limits.connectionsPerAddress, connectionsOf.get(address) || 0)) {
        closeNow(ws, 'Too many LiveQuery connections from this address');
        return;
      }
      bump(connectionsOf, address, 1);
      this.onConnection(ws);
      follow(ws, address);
    });
  }
}

// The LiveQuery server whose sign-in cache tells the user of a subscription.
function useLimitedLiveQueryServer(server) {
  liveQueryServer = server;
}

module.exports = { LimitedWebSocketAdapter, useLimitedLiveQueryServer, limitsFromEnvironment, defaults };
