// A parse-server of its own on the running backend's database, whose LiveQuery server has the
// backend's limits as the environment sets them: it tells its port on stdout.
'use strict';

const express = require('express');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { ParseServer } = require('parse-server');
const { settings } = require('./backend');
const { LimitedWebSocketAdapter, useLimitedLiveQueryServer } = require('../live_query_limits');

async function main() {
  const password = fs.readFileSync(path.join(settings.KORVALEN_BACKEND_STATE, 'pg.password'), 'utf8').trim();
  const httpServer = http.createServer();
  await new Promise((resolve) => httpServer.listen(0, '127.0.0.1', resolve));
  const serverURL = `http://127.0.0.1:${httpServer.address().port}/parse`;
  const api = new ParseServer({
    appId: settings.KORVALEN_APP_ID,
    clientKey: settings.KORVALEN_CLIENT_KEY,
    masterKey: settings.KORVALEN_MASTER_KEY,
    masterKeyIps: ['127.0.0.1', '::1'],
    databaseURI: `postgres://postgres:${password}@127.0.0.1:${settings.KORVALEN_PG_PORT}/korvalen`,
    serverURL,
    liveQuery: { classNames: ['Notification'] },
    logLevel: 'error',
  });
  await api.start();
  const app = express();
  app.use('/parse', api.app);
  httpServer.on('request', app);
  const server = await ParseServer.createLiveQueryServer(httpServer, {
    appId: settings.KORVALEN_APP_ID,
    masterKey: settings.KORVALEN_MASTER_KEY,
    serverURL,
    keyPairs: { clientKey: settings.KORVALEN_CLIENT_KEY },
    wssAdapter: LimitedWebSocketAdapter,
  });
  useLimitedLiveQueryServer(server);
  process.stdout.write(`listening on ${httpServer.address().port}\n`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
