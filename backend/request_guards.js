// Checks made in front of parse-server, before it parses, logs or stores anything of a
// request: JSON nested too deep (which parse-server answers with a 500 after running out of
// stack), over-long parameters of the cloud functions, and the case of sign-in addresses.
'use strict';

const express = require('express');
const { parameterProblem } = require('./limits');

// Far deeper than any query or object the application sends (a batch of saves of pointers
// inside $and/$or nests about ten levels).
const maxJsonDepth = 64;
const maxBodySize = '20mb'; // parse-server's own default upload limit.

const INVALID_JSON = 107;
const VALIDATION_ERROR = 142;

function answer(res, code, error) {
  res.status(400).json({ code, error });
}

// Nesting depth of a parsed JSON value, counted without recursion.
function depthOf(value) {
  let deepest = 0;
  const stack = [[value, 1]];
  while (stack.length) {
    const [v, depth] = stack.pop();
    if (!v || typeof v !== 'object') continue;
    if (depth > deepest) deepest = depth;
    if (deepest > maxJsonDepth) return deepest;
    for (const child of Object.values(v)) if (child && typeof child === 'object') stack.push([child, depth + 1]);
  }
  return deepest;
}

function tooDeep(value) {
  return depthOf(value) > maxJsonDepth;
}

// Query-string parameters such as "where" carry JSON too.
function queryTooDeep(query) {
  for (const value of Object.values(query || {})) {
    if (typeof value !== 'string' || !/^\s*[[{]/.test(value)) continue;
    try {
      if (tooDeep(JSON.parse(value))) return true;
    } catch {
      // parse-server answers malformed JSON itself.
    }
  }
  return false;
}

const parseJson = express.json({ type: () => true, limit: maxBodySize });

function jsonDepthGuard(req, res, next) {
  if (queryTooDeep(req.query)) return answer(res, INVALID_JSON, `The request nests JSON deeper than ${maxJsonDepth} levels`);
  // File uploads are raw bytes, parsed by parse-server's own route.
  if (req.path.startsWith('/files/')) return next();
  return parseJson(req, res, (err) => {
    if (err) {
      // Malformed or oversized bodies get parse-server's own answers for them.
      if (err.type === 'entity.too.large') return answer(res, 130, 'The request is too large');
      return answer(res, INVALID_JSON, 'The request body is not valid JSON');
    }
    if (tooDeep(req.body)) return answer(res, INVALID_JSON, `The request nests JSON deeper than ${maxJsonDepth} levels`);
    return next();
  });
}

// Over-long parameters are refused before the function runs, since parse-server logs the
// parameters of every failing call; the log gets one short line instead.
// (The prompt of the AI call has its own cap and message in cloud/ai.js, which hides it from
// the log before anything can fail.)
function functionParameterGuard(req, res, next) {
  const match = /^\/functions\/([^/]+)$/.exec(req.path);
  if (!match) return next();
  const name = match[1];
  const problem = parameterProblem(name, req.body);
  if (!problem) return next();
  console.error(`korvalen-backend: refused ${name}: ${problem}`);
  return answer(res, VALIDATION_ERROR, problem);
}

const escapeRegex = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Addresses are stored lower-cased. An account stored before in another case is moved to
// the lower-case form the first time its address is used, when no other account holds it.
async function lowerCaseAccount(Parse, address) {
  const lower = address.toLowerCase();
  const master = { useMasterKey: true };
  const exact = await new Parse.Query(Parse.User).equalTo('username', lower).first(master);
  if (exact) return lower;
  const stored = await new Parse.Query(Parse.User)
    .matches('username', `^${escapeRegex(lower)}$`, 'i').limit(2).find(master);
  if (stored.length === 1) {
    const [user] = stored;
    user.set('username', lower);
    if (typeof user.get('email') === 'string' && user.get('email').toLowerCase() === lower) user.set('email', lower);
    await user.save(null, master);
  }
  return lower;
}

const addressFields = { '/login': 'username', '/verifyPassword': 'username', '/requestPasswordReset': 'email' };

function addressCaseGuard(Parse) {
  return async (req, res, next) => {
    const field = addressFields[req.path];
    if (!field) return next();
    try {
      if (req.body && typeof req.body[field] === 'string' && req.body[field].length <= 254) {
        req.body[field] = await lowerCaseAccount(Parse, req.body[field]);
      }
      // Express parses the query string anew on each read, so the URL itself is rewritten.
      const url = new URL(req.url, 'http://localhost');
      const given = url.searchParams.get(field);
      if (given !== null && given.length <= 254) {
        url.searchParams.set(field, await lowerCaseAccount(Parse, given));
        req.url = `${url.pathname}${url.search}`;
      }
    } catch (err) {
      console.error(`korvalen-backend: could not look up a sign-in address: ${err.message}`);
    }
    return next();
  };
}

// A batch in a transaction that the database rolls back answers 500 with parse-server's generic
// internal error, though a refused request inside it is the usual cause: say so, with a 400.
function batchTransactionStatus(req, res, next) {
  if (req.path !== '/batch' || req.body?.transaction !== true) return next();
  const json = res.json.bind(res);
  res.json = (body) => {
    if (res.statusCode === 500 && body && body.code === 1) {
      res.status(400);
      return json({ code: VALIDATION_ERROR, error: 'The transaction was rolled back: a request in it was refused' });
    }
    return json(body);
  };
  return next();
}

// A password is checked only by its own signed-in user: anyone else could use the check to try
// passwords of other accounts. Runs after addressCaseGuard, so addresses are lower-cased.
const OPERATION_FORBIDDEN = 119;

function forbidden(res, error) {
  res.status(403).json({ code: OPERATION_FORBIDDEN, error });
}

async function sessionUser(Parse, sessionToken) {
  const session = await new Parse.Query(Parse.Session).equalTo('sessionToken', sessionToken).include('user')
    .first({ useMasterKey: true });
  const expiresAt = session && session.get('expiresAt');
  if (!session || (expiresAt && expiresAt.getTime() < Date.now())) return null;
  return session.get('user') || null;
}

function verifyPasswordGuard(Parse) {
  return async (req, res, next) => {
    if (req.path === '/batch' && Array.isArray(req.body?.requests) &&
        req.body.requests.some((sub) => typeof sub?.path === 'string' && /\/verifyPassword\/?$/.test(sub.path.split('?')[0]))) {
      return forbidden(res, 'A password is checked on its own, not inside a batch');
    }
    if (req.path !== '/verifyPassword') return next();
    const sessionToken = req.get('X-Parse-Session-Token') || req.body?._SessionToken;
    let user = null;
    try {
      user = typeof sessionToken === 'string' && sessionToken ? await sessionUser(Parse, sessionToken) : null;
    } catch (err) {
      console.error(`korvalen-backend: could not look up the session of a password check: ${err.message}`);
    }
    if (!user) return forbidden(res, 'Checking a password needs the signed-in session of its user');
    const url = new URL(req.url, 'http://localhost');
    const given = [req.body?.username, req.body?.email, url.searchParams.get('username'), url.searchParams.get('email')]
      .filter((v) => v !== undefined && v !== null);
    const own = [user.get('username'), user.get('email')].filter(Boolean).map((v) => String(v).toLowerCase());
    if (given.length === 0 || !given.every((v) => typeof v === 'string' && own.includes(v.toLowerCase()))) {
      return forbidden(res, 'A signed-in user checks only its own password');
    }
    return next();
  };
}

// A locked account answers as an unknown one or a wrong password does, so that the answer
// does not tell which accounts exist.
const lockedAnswer = /^Your account is locked/;
const invalidCredentials = 'Invalid username/password.';

function hideLockout(body) {
  if (Array.isArray(body)) return body.map((item) => (item && item.error ? { ...item, error: hideLockout(item.error) } : item));
  if (body && typeof body.error === 'string' && lockedAnswer.test(body.error)) return { ...body, error: invalidCredentials };
  return body;
}

function lockoutAnswer(req, res, next) {
  if (!['/login', '/verifyPassword', '/batch'].includes(req.path)) return next();
  const json = res.json.bind(res);
  res.json = (body) => json(hideLockout(body));
  return next();
}

// Rows one query may ask for. parse-server's own cap (maxLimit) would also cut the cloud code's
// queries made with the master key; clients asking for more get this many, as from any cap.
const maxQueryLimit = 1000;

function capLimit(holder) {
  if (holder && holder.limit !== undefined && Number(holder.limit) > maxQueryLimit) holder.limit = maxQueryLimit;
}

const isQuery = (method, body) => String(body?._method || method).toUpperCase() === 'GET';

function queryLimitCap(req, res, next) {
  if (req.get('X-Parse-Master-Key')) return next();
  const url = new URL(req.url, 'http://localhost');
  const given = url.searchParams.get('limit');
  if (given !== null && Number(given) > maxQueryLimit) {
    url.searchParams.set('limit', String(maxQueryLimit));
    req.url = `${url.pathname}${url.search}`;
  }
  if (req.body && typeof req.body === 'object' && isQuery(req.method, req.body)) capLimit(req.body);
  if (req.path === '/batch' && Array.isArray(req.body?.requests)) {
    for (const sub of req.body.requests) if (sub && isQuery(sub.method || 'GET', sub.body)) capLimit(sub.body);
  }
  return next();
}

// The only file a client stores is its user's picture (a 128 by 128 image); uploads of images
// only (by extension, parse-server's fileUpload setting) and up to this size.
const maxUploadBytes = 5 * 1024 * 1024;

function fileUploadGuard(req, res, next) {
  if (req.method !== 'POST' || !req.path.startsWith('/files/')) return next();
  const length = Number(req.get('Content-Length'));
  if (!req.get('Content-Length') || !Number.isSafeInteger(length)) {
    return res.status(411).json({ code: 130, error: 'A file upload needs its length' });
  }
  if (length > maxUploadBytes) {
    return res.status(413).json({ code: 130, error: `A file is at most ${maxUploadBytes / (1024 * 1024)} MB` });
  }
  return next();
}

module.exports = {
  batchTransactionStatus, jsonDepthGuard, functionParameterGuard, addressCaseGuard, queryLimitCap, fileUploadGuard,
  verifyPasswordGuard, lockoutAnswer, maxJsonDepth, maxQueryLimit, lowerCaseAccount,
};
