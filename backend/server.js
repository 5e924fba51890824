// Korvalen's development and test backend: parse-server with LiveQuery on one HTTP server,
// PostgreSQL behind it, bound to the loopback interface only.
'use strict';

const express = require('express');
const http = require('http');
const path = require('path');
const { ParseServer } = require('parse-server');
const FSFilesAdapter = require('@parse/fs-files-adapter');

function required(name) {
  const value = process.env[name];
  if (!value) {
    console.error(`korvalen-backend: missing setting ${name}`);
    process.exit(2);
  }
  return value;
}

const host = '127.0.0.1';
const port = Number(process.env.KORVALEN_BACKEND_PORT || 1337);
const appId = required('KORVALEN_APP_ID');
const clientKey = required('KORVALEN_CLIENT_KEY');
const masterKey = required('KORVALEN_MASTER_KEY');
const databaseURI = required('KORVALEN_DATABASE_URI');
const stateDir = required('KORVALEN_BACKEND_STATE');
const serverURL = `http://${host}:${port}/parse`;

const liveQueryClasses = [
  'Notification', 'Review', 'ReviewUser', 'ReviewAgent', 'ReviewCommit', 'ReviewAnnotation',
  // Made by the Parse client's contract tests through the master key; absent otherwise.
  'ContractProbe',
];

async function main() {
  const app = express();
  const server = new ParseServer({
    appId,
    clientKey,
    masterKey,
    masterKeyIps: ['127.0.0.1', '::1'],
    databaseURI,
    serverURL,
    publicServerURL: serverURL,
    cloud: path.join(__dirname, 'cloud', 'main.js'),
    filesAdapter: new FSFilesAdapter({ filesSubDirectory: path.join(stateDir, 'files') }),
    liveQuery: { classNames: liveQueryClasses },
    enforcePrivateUsers: false,
    allowClientClassCreation: false,
    defaultLimit: 100,
    verifyUserEmails: false,
    appName: 'Korvalen',
    logLevel: process.env.KORVALEN_BACKEND_LOG_LEVEL || 'warn',
    logsFolder: path.join(stateDir, 'logs'),
  });
  await server.start();
  app.use('/parse/functions/sendAiPrompt', require('./cloud/ai-status').sendAiPromptStatus);
  app.use('/parse', server.app);

  const httpServer = http.createServer(app);
  await new Promise((resolve) => httpServer.listen(port, host, resolve));
  await ParseServer.createLiveQueryServer(httpServer, {
    appId,
    masterKey,
    serverURL,
    keyPairs: { clientKey },
  });
  console.log(`korvalen-backend: listening on ${serverURL}`);
}

main().catch((err) => {
  console.error('korvalen-backend: failed to start:', err && err.message ? err.message : err);
  process.exit(1);
});
