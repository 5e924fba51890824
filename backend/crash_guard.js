// The last line of defence: an error that escapes every handler while a request is served
// (a throw in a timer, a promise nobody waits for) is logged and answered with a 500 on that
// request, and the server keeps serving everyone else. parse-server's own handler would end
// the process instead.
'use strict';

const { AsyncLocalStorage } = require('async_hooks');

const requestOfContext = new AsyncLocalStorage();

// Mounted first: every callback and promise made while serving the request carries it.
function trackRequest(req, res, next) {
  requestOfContext.run({ req, res }, next);
}

function describe(err) {
  if (err instanceof Error) return err.stack || err.message;
  try {
    return String(err);
  } catch {
    return 'an error that cannot be shown';
  }
}

function answerOpenRequest() {
  const current = requestOfContext.getStore();
  if (!current) return '';
  const { req, res } = current;
  if (!res.headersSent && !res.writableEnded) {
    res.status(500).json({ code: 1, error: 'Internal server error.' });
  } else if (!res.writableEnded) {
    res.end();
  }
  // The path only, without the query string (which may hold addresses).
  return ` while serving ${req.method} ${String(req.originalUrl || req.url).split('?')[0]}`;
}

function onEscapedError(kind, err) {
  let where = '';
  try {
    where = answerOpenRequest();
  } catch (answerErr) {
    where = ` (could not answer the request: ${answerErr.message})`;
  }
  console.error(`korvalen-backend: ${kind}${where}; the server keeps serving: ${describe(err)}`);
}

// Replaces the process handlers that end the server (parse-server adds one for uncaught
// exceptions). Until `serving` is called an error still ends the process, as start-up must.
function keepServingThroughErrors() {
  let serving = false;
  process.removeAllListeners('uncaughtException');
  process.removeAllListeners('unhandledRejection');
  const handle = (kind) => (err) => {
    if (!serving) {
      console.error(`korvalen-backend: ${kind} during start-up: ${describe(err)}`);
      process.exit(1);
    }
    onEscapedError(kind, err);
  };
  process.on('uncaughtException', handle('uncaught error'));
  process.on('unhandledRejection', handle('unhandled rejection'));
  return { serving: () => { serving = true; } };
}

module.exports = { trackRequest, keepServingThroughErrors };
