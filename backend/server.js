// Korvalen's development and test backend: parse-server with LiveQuery on one HTTP server,
// PostgreSQL behind it, bound to the loopback interface only.
'use strict';

const express = require('express');
const http = require('http');
const path = require('path');
const { ParseServer } = require('parse-server');
const FSFilesAdapter = require('@parse/fs-files-adapter');
const { definitions } = require('./schema');
const { passwordProblem, passwordRulesSummary } = require('./account_rules');
const { MailLogAdapter } = require('./mail_log_adapter');
const { seedAgents } = require('./seeds');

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
const mailLog = required('KORVALEN_MAIL_LOG');
const serverURL = `http://${host}:${port}/parse`;

const liveQueryClasses = [
  'Notification', 'Review', 'ReviewUser', 'ReviewAgent', 'ReviewCommit', 'ReviewAnnotation',
  // Made by the Parse client's contract tests through the master key; absent otherwise.
  'ContractProbe',
];

// The declared schema must be what the database holds; a migration that failed or met a
// column of another type is only logged by parse-server, so check before answering.
function columnType(column) {
  return column ? `${column.type}${column.targetClass ? `<${column.targetClass}>` : ''}` : 'nothing';
}

async function verifySchema(Parse) {
  const actual = new Map((await Parse.Schema.all()).map((s) => [s.className, s.fields]));
  const problems = [];
  for (const { className, fields } of definitions) {
    const columns = actual.get(className);
    if (!columns) {
      problems.push(`class ${className} is missing`);
      continue;
    }
    for (const [name, want] of Object.entries(fields)) {
      if (columnType(columns[name]) !== columnType(want)) {
        problems.push(`${className}.${name} is ${columnType(columns[name])}, expected ${columnType(want)}`);
      }
    }
  }
  if (problems.length) throw new Error(`schema does not match: ${problems.join('; ')}`);
}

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
    // The adapter keeps files under "files/<sub-directory>" of the working directory; point
    // that at the state folder so uploads never land in the source tree.
    filesAdapter: new FSFilesAdapter({
      filesSubDirectory: path.relative(path.resolve('files'), path.join(stateDir, 'files')),
    }),
    liveQuery: { classNames: liveQueryClasses },
    enforcePrivateUsers: false,
    allowClientClassCreation: false,
    defaultLimit: 100,
    verifyUserEmails: false,
    appName: 'Korvalen',
    emailAdapter: new MailLogAdapter(mailLog),
    // The sign-up rules also hold when a password is changed or reset later.
    passwordPolicy: {
      validatorCallback: (password) => passwordProblem(password) === null,
      validationError: passwordRulesSummary,
    },
    // Clients cannot add columns to any class (addField is closed by the migration). The
    // /schemas routes need the master key in any case; they stay open so that test fixtures
    // can make probe classes of their own.
    schema: { definitions, lockSchemas: false, strict: false },
    logLevel: process.env.KORVALEN_BACKEND_LOG_LEVEL || 'warn',
    logsFolder: path.join(stateDir, 'logs'),
  });
  await server.start();
  // Mounting the app also routes the server's own SDK calls in-process, which the checks and
  // seeds below need before the port is open.
  app.use('/parse', server.app);
  const Parse = require('parse/node');
  await verifySchema(Parse);
  await seedAgents(Parse, path.join(__dirname, 'seeds', 'agents.json'));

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
