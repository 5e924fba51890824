// Korvalen's development and test backend: parse-server with LiveQuery on one HTTP server,
// PostgreSQL behind it, bound to the loopback interface only.
'use strict';

const express = require('express');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { ParseServer } = require('parse-server');
const FSFilesAdapter = require('@parse/fs-files-adapter');
const { definitions } = require('./schema');
const { passwordProblem, passwordRulesSummary } = require('./account_rules');
const { MailLogAdapter } = require('./mail_log_adapter');
const { seedAgents, seedTutorialBot } = require('./seeds');
const { ensureUniqueIndexes } = require('./indexes');
const { useLiveQueryServer } = require('./live_query_roles');
const { LimitedWebSocketAdapter, useLimitedLiveQueryServer } = require('./live_query_limits');
const { KorvalenLogAdapter } = require('./log_adapter');
const {
  jsonDepthGuard, functionParameterGuard, addressCaseGuard, batchTransactionStatus, queryLimitCap, fileUploadGuard,
  verifyPasswordGuard, lockoutAnswer,
} = require('./request_guards');
const { typedValueGuard } = require('./typed_values');
const { trackRequest, keepServingThroughErrors } = require('./crash_guard');

// Logs, uploaded files and every other file the server makes are its user's only.
process.umask(0o077);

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
// The e-mail address of the tutorial bot's user; without it the tutorial has no bot.
const tutorialBotEmail = process.env.KORVALEN_TUTORIAL_BOT_EMAIL || '';
const serverURL = `http://${host}:${port}/parse`;
// The address clients reach: behind a balancer, the balancer's, which links in mails and the
// addresses of files name.
const publicServerURL = process.env.KORVALEN_PUBLIC_SERVER_URL || serverURL;
// Where several instances serve one backend, their Redis: every instance counts the same rate
// limits there, and LiveQuery events pass through it to the instance a subscriber is on.
const redisURL = process.env.KORVALEN_REDIS_URL || '';

// "<requests>/<seconds>" from the environment, else the default; a limit of 0 turns it off.
function rateSetting(name, fallback) {
  const text = process.env[name];
  const match = /^\s*(\d+)\s*\/\s*(\d+)\s*$/.exec(text || '');
  if (text && !match) {
    console.error(`korvalen-backend: ${name} must read "<requests>/<seconds>"; using ${fallback.join('/')}`);
  }
  const [count, seconds] = match ? [Number(match[1]), Number(match[2])] : fallback;
  return { count, windowMs: seconds * 1000 };
}

function redisDatabaseURL(database) {
  const url = new URL(redisURL);
  url.pathname = `/${database}`;
  return url.toString();
}

function countSetting(name, fallback) {
  const n = Number(process.env[name]);
  return process.env[name] && Number.isSafeInteger(n) && n >= 0 ? n : fallback;
}

// Rate limits per client address (per user for the AI call and the rows a user creates), with
// production defaults. The server sees every client at 127.0.0.1, so the limits also apply to
// local requests. parse-server counts the requests inside a batch as well. In Redis each limit
// counts in a database of its own (1, 2, ... in the order of this table): the store keys its
// counters by client address or user alone, which every limit would otherwise share.
const rateLimits = [
  ['/login', 'KORVALEN_RATE_LIMIT_LOGIN', [30, 300], 'ip'],
  ['/verifyPassword', 'KORVALEN_RATE_LIMIT_VERIFY_PASSWORD', [10, 300], 'ip'],
  ['/functions/signUp', 'KORVALEN_RATE_LIMIT_SIGN_UP', [10, 3600], 'ip'],
  ['/requestPasswordReset', 'KORVALEN_RATE_LIMIT_PASSWORD_RESET', [5, 3600], 'ip'],
  ['/verificationEmailRequest', 'KORVALEN_RATE_LIMIT_VERIFICATION_MAIL', [5, 3600], 'ip'],
  ['/functions/sendAiPrompt', 'KORVALEN_RATE_LIMIT_AI_PROMPT', [120, 600], 'user'],
  ['/classes/ReviewAnnotation', 'KORVALEN_RATE_LIMIT_ANNOTATIONS', [600, 600], 'user', ['POST']],
  ['/classes/Notification', 'KORVALEN_RATE_LIMIT_NOTIFICATIONS', [300, 600], 'user', ['POST']],
  // A user uploads a picture when it changes its avatar; each upload stays on the server's disk.
  ['/files/:filename', 'KORVALEN_RATE_LIMIT_UPLOADS', [30, 600], 'user', ['POST']],
].map(([requestPath, setting, fallback, zone, requestMethods], index) => ({
  requestPath, zone, requestMethods, database: index + 1, ...rateSetting(setting, fallback),
}))
  .filter((limit) => limit.count > 0)
  .map(({ requestPath, zone, requestMethods, database, count, windowMs }) => ({
    requestPath, zone, ...(requestMethods ? { requestMethods } : {}),
    requestCount: count, requestTimeWindow: windowMs, includeInternalRequests: true,
    errorResponseMessage: 'Too many requests; try again later.',
    ...(redisURL ? { redisUrl: redisDatabaseURL(database) } : {}),
  }));

// Wrong passwords in a row before an account is locked, and for how many minutes.
const lockoutThreshold = countSetting('KORVALEN_LOCKOUT_THRESHOLD', 5);
const lockoutMinutes = countSetting('KORVALEN_LOCKOUT_MINUTES', 5);
const batchLimit = countSetting('KORVALEN_BATCH_LIMIT', 50);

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
  // The state folder's own mode is kept by scripts/backend (PostgreSQL's user must pass it).
  for (const folder of [path.join(stateDir, 'files'), path.join(stateDir, 'logs')]) {
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    fs.chmodSync(folder, 0o700);
  }
  const app = express();
  const server = new ParseServer({
    appId,
    clientKey,
    masterKey,
    masterKeyIps: ['127.0.0.1', '::1'],
    databaseURI,
    serverURL,
    publicServerURL,
    cloud: path.join(__dirname, 'cloud', 'main.js'),
    // The adapter keeps files under "files/<sub-directory>" of the working directory; point
    // that at the state folder so uploads never land in the source tree.
    filesAdapter: new FSFilesAdapter({
      filesSubDirectory: path.relative(path.resolve('files'), path.join(stateDir, 'files')),
    }),
    liveQuery: { classNames: liveQueryClasses, ...(redisURL ? { redisURL } : {}) },
    // Signed-in users upload their pictures; nobody uploads anything else.
    fileUpload: { enableForPublic: false, enableForAnonymousUser: false, enableForAuthenticatedUser: true,
      fileExtensions: ['^(png|PNG|jpe?g|JPE?G|gif|GIF|webp|WEBP)$'] },
    enforcePrivateUsers: false,
    allowClientClassCreation: false,
    defaultLimit: 100,
    // Sign-up mails a link that verifies the address; signing in does not wait for it.
    verifyUserEmails: true,
    preventLoginWithUnverifiedEmail: false,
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
    loggerAdapter: new KorvalenLogAdapter({
      folder: path.join(stateDir, 'logs'),
      level: process.env.KORVALEN_BACKEND_LOG_LEVEL || 'warn',
    }),
    rateLimit: rateLimits,
    ...(lockoutThreshold > 0 && lockoutMinutes > 0
      ? { accountLockout: { threshold: lockoutThreshold, duration: lockoutMinutes, unlockOnPasswordReset: true } }
      : {}),
    requestComplexity: { batchRequestLimit: batchLimit > 0 ? batchLimit : -1 },
  });
  await server.start();
  const Parse = require('parse/node');
  app.use(trackRequest);
  app.use('/parse', fileUploadGuard, jsonDepthGuard, typedValueGuard, queryLimitCap, functionParameterGuard,
    addressCaseGuard(Parse), verifyPasswordGuard(Parse), lockoutAnswer, batchTransactionStatus);
  app.use('/parse/functions/sendAiPrompt', require('./cloud/ai-status').sendAiPromptStatus);
  // Mounting the app also routes the server's own SDK calls in-process, which the checks and
  // seeds below need before the port is open.
  app.use('/parse', server.app);
  // After the app is made: parse-server adds its own handler then, which ends the process.
  const errors = keepServingThroughErrors();
  // parse-server passes an internal error on after answering it; the default handler would then
  // cut the kept-alive connection under the client's next request.
  app.use((err, req, res, next) => (res.writableEnded ? undefined : next(err)));
  await verifySchema(Parse);
  await ensureUniqueIndexes(server.config.databaseController.adapter);
  await seedAgents(Parse, path.join(__dirname, 'seeds', 'agents.json'));
  if (tutorialBotEmail) await seedTutorialBot(Parse, tutorialBotEmail);

  const httpServer = http.createServer(app);
  await new Promise((resolve) => httpServer.listen(port, host, resolve));
  const liveQueryServer = await ParseServer.createLiveQueryServer(httpServer, {
    appId,
    masterKey,
    serverURL,
    keyPairs: { clientKey },
    // How long a session's sign-in stays cached; a sign-out clears it at once (cloud code).
    cacheTimeout: 1000,
    wssAdapter: LimitedWebSocketAdapter,
    ...(redisURL ? { redisURL } : {}),
  });
  await useLiveQueryServer(liveQueryServer, { appId, redisURL });
  useLimitedLiveQueryServer(liveQueryServer);
  errors.serving();
  console.log(`korvalen-backend: listening on ${serverURL}`);
}

main().catch((err) => {
  console.error('korvalen-backend: failed to start:', err && err.message ? err.message : err);
  process.exit(1);
});
