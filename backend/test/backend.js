// Test fixture: the running backend (settings from KORVALEN_BACKEND_ENV, written by
// scripts/backend start), the Parse SDK pointed at it, and users made through signUp.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const Parse = require('parse/node');

function readSettings() {
  const file = process.env.KORVALEN_BACKEND_ENV || path.resolve(__dirname, '../../.backend/connection.env');
  let textOfFile;
  try {
    textOfFile = fs.readFileSync(file, 'utf8');
  } catch (err) {
    throw new Error(`no backend settings in ${file}: run scripts/backend start (${err.code})`);
  }
  const settings = {};
  for (const line of textOfFile.split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) settings[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return settings;
}

const settings = readSettings();

// The master key is sent only where a call asks for it ({ useMasterKey: true }).
Parse.initialize(settings.KORVALEN_APP_ID, undefined, settings.KORVALEN_MASTER_KEY);
Parse.serverURL = settings.KORVALEN_SERVER_URL;
Parse.CoreManager.set('REQUEST_HEADERS', { 'X-Parse-Client-Key': settings.KORVALEN_CLIENT_KEY });

const master = { useMasterKey: true };
const strongPassword = 'Korvalen1x';

function uniqueEmail() {
  return `test-${crypto.randomUUID()}@example.com`;
}

// A new account, signed in: { user, email, password, options } where options carry its session.
async function newUser(displayName = 'Test User') {
  const email = uniqueEmail();
  await Parse.Cloud.run('signUp', { email, password: strongPassword, displayName });
  const user = await Parse.User.logIn(email, strongPassword);
  return { user, email, password: strongPassword, options: { sessionToken: user.getSessionToken() } };
}

function pointerTo(user) {
  return Parse.User.createWithoutData(user.id);
}

// Resolves with the Parse error a promise is refused with; fails when it succeeds.
async function refusal(promise) {
  try {
    await promise;
  } catch (err) {
    if (err instanceof Parse.Error) return err;
    throw err;
  }
  throw new Error('expected the server to refuse the request');
}

// Runs `work` with a client of the backend's PostgreSQL database, for rows the server itself
// would never write (such as those of an older version).
async function withDatabase(work, { password = fs.readFileSync(path.join(settings.KORVALEN_BACKEND_STATE, 'pg.password'), 'utf8').trim() } = {}) {
  const { Client } = require('pg');
  const client = new Client({
    host: '127.0.0.1', port: Number(settings.KORVALEN_PG_PORT), user: 'postgres', database: 'korvalen', password,
  });
  await client.connect();
  try {
    return await work(client);
  } finally {
    await client.end();
  }
}

// A plain REST call with the public keys (and a session): { status, json }, json null when the
// answer is not JSON.
async function rest(method, route, { body, sessionToken, query } = {}) {
  const url = new URL(`${settings.KORVALEN_SERVER_URL}/${route}`);
  for (const [key, value] of Object.entries(query || {})) url.searchParams.set(key, value);
  const headers = {
    'X-Parse-Application-Id': settings.KORVALEN_APP_ID,
    'X-Parse-Client-Key': settings.KORVALEN_CLIENT_KEY,
    'Content-Type': 'application/json',
    ...(sessionToken ? { 'X-Parse-Session-Token': sessionToken } : {}),
  };
  const reply = await fetch(url, { method, headers, body: typeof body === 'string' ? body : body && JSON.stringify(body) });
  const text = await reply.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // Left null: the status tells.
  }
  return { status: reply.status, json };
}

module.exports = { Parse, settings, master, strongPassword, uniqueEmail, newUser, pointerTo, refusal, withDatabase, rest };
