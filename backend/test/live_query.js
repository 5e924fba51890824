// A bare LiveQuery client speaking the server's web-socket protocol, as the application does
// (application id, client key and the user's session token).
'use strict';

const WebSocket = require('ws');
const { settings } = require('./backend');

const waitLimitMs = 10000;

class LiveQueryConnection {
  constructor(socket) {
    this.socket = socket;
    this.messages = [];
    this.waiters = [];
    this.nextRequestId = 1;
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      this.messages.push(message);
      this.waiters = this.waiters.filter((w) => !w.check(message));
    });
  }

  static async open(sessionToken, url = settings.KORVALEN_LIVEQUERY_URL) {
    const socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    const connection = new LiveQueryConnection(socket);
    connection.send({
      op: 'connect',
      applicationId: settings.KORVALEN_APP_ID,
      clientKey: settings.KORVALEN_CLIENT_KEY,
      ...(sessionToken ? { sessionToken } : {}),
    });
    const closed = new Promise((resolve, reject) => {
      socket.once('close', (code) => reject(new Error(`LiveQuery closed the connection (${code})`)));
    });
    const reply = await Promise.race([connection.waitFor((m) => m.op === 'connected' || m.op === 'error'), closed]);
    closed.catch(() => {});
    if (reply.op === 'error') throw new Error(`LiveQuery refused the connection: ${reply.error}`);
    return connection;
  }

  send(message) {
    this.socket.send(JSON.stringify(message));
  }

  // Subscribes to rows of one class matching the equality constraints; gives the request id.
  async subscribe(className, where, sessionToken) {
    const requestId = this.nextRequestId++;
    this.send({
      op: 'subscribe', requestId, query: { className, where },
      ...(sessionToken ? { sessionToken } : {}),
    });
    const reply = await this.waitFor(
      (m) => m.requestId === requestId && (m.op === 'subscribed' || m.op === 'error'));
    if (reply.op === 'error') throw new Error(`LiveQuery refused the subscription: ${reply.error}`);
    return requestId;
  }

  events(requestId) {
    return this.messages.filter((m) => m.requestId === requestId && m.object);
  }

  // The first message (already received or still to come) that matches, within a bounded time.
  waitFor(matches) {
    const seen = this.messages.find(matches);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error('no matching LiveQuery message arrived'));
      }, waitLimitMs);
      const waiter = {
        check: (message) => {
          if (!matches(message)) return false;
          clearTimeout(timer);
          resolve(message);
          return true;
        },
      };
      this.waiters.push(waiter);
    });
  }

  close() {
    this.socket.close();
  }
}

module.exports = { LiveQueryConnection };
