'use strict';

// Requests no application sends, from any signed-up user: none may end the server or reach a
// trigger with a value that cannot be encoded.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { test } = require('node:test');
const { newUser, pointerTo, rest } = require('./backend');
const { createReview } = require('./review_fixture');

const malformed = [
  ['a File without url', { __type: 'File', name: 'x.png' }],
  ['a File without name', { __type: 'File', url: 'http://127.0.0.1/x.png' }],
  ['a Pointer without objectId', { __type: 'Pointer', className: '_User' }],
  ['a Pointer without className', { __type: 'Pointer', objectId: 'abc' }],
  ['a Date without iso', { __type: 'Date' }],
  ['a Date with an invalid iso', { __type: 'Date', iso: 'not a date' }],
  ['Bytes that are not base64', { __type: 'Bytes', base64: '*not*' }],
  ['a GeoPoint out of range', { __type: 'GeoPoint', latitude: 200, longitude: 0 }],
  ['a GeoPoint without longitude', { __type: 'GeoPoint', latitude: 1 }],
  ['a Polygon of one point', { __type: 'Polygon', coordinates: [[0, 0]] }],
  ['a Polygon of texts', { __type: 'Polygon', coordinates: 'x' }],
  ['a Relation without className', { __type: 'Relation' }],
  ['a bare Object', { __type: 'Object' }],
  ['an unknown type', { __type: 'Sculpture' }],
  ['an unknown operation', { __op: 'Explode' }],
  ['an Increment without amount', { __op: 'Increment' }],
  ['an AddRelation of texts', { __op: 'AddRelation', objects: ['x'] }],
];

// Where the value sits in the body: as a column, deep inside a column, inside an operation's
// objects; and an operation nested inside a value.
const placements = [
  ['as the column', (column, value) => ({ [column]: value })],
  ['nested in the column', (column, value) => ({ [column]: { a: [1, { b: value }] } })],
  ['in an Add operation', (column, value) => ({ [column]: { __op: 'Add', objects: [value] } })],
];
const nestedOperation = ['a nested operation', (column) => ({ [column]: { a: { __op: 'Delete' } } })];

// Well-formed operations on a text column, which parse-server applies to the stored value.
const misfits = [
  ['an Increment', { __op: 'Increment', amount: 1 }],
  ['an Add', { __op: 'Add', objects: [1] }],
  ['an AddRelation', { __op: 'AddRelation', objects: [{ __type: 'Pointer', className: '_User', objectId: 'abc' }] }],
];

// A text column of each route's class (the avatar is a file).
const textColumn = { users: 'displayName' };

async function healthy() {
  const { status, json } = await rest('GET', 'health');
  return status === 200 && json?.status === 'ok';
}

async function targets() {
  const a = await newUser('Ada');
  const b = await newUser('Bob');
  const { review } = await createReview(a, { chosen: [[b, 'reviewer']] });
  const reviewPointer = review.toPointer();
  return {
    sessionToken: a.options.sessionToken,
    // [what, method, route, body of an otherwise valid request, column given the value]
    writes: [
      ['own user', 'PUT', `users/${a.user.id}`, {}, 'avatarFile'],
      ['new review', 'POST', 'classes/Review', { title: 'T', state: 'draft', repo: review.get('repo').toPointer() }, 'title'],
      ['review', 'PUT', `classes/Review/${review.id}`, {}, 'title'],
      ['new annotation', 'POST', 'classes/ReviewAnnotation', { review: reviewPointer, type: 'comment', body: 'b' }, 'body'],
      ['new notification', 'POST', 'classes/Notification',
        { review: reviewPointer, targetUser: pointerTo(b.user).toPointer(), type: 'annotationAdded', message: 'm' }, 'message'],
    ],
  };
}

test('every malformed typed value and operation is refused with 400, alone and in a batch, and the server keeps serving', async () => {
  const { sessionToken, writes } = await targets();
  const cases = [];
  for (const [what, method, route, valid, column] of writes) {
    for (const [valueName, value] of malformed) {
      for (const [where, place] of placements) {
        cases.push([`${valueName} ${where} of a ${what}`, method, route, { ...valid, ...place(column, value) }]);
      }
    }
    cases.push([`${nestedOperation[0]} in a ${what}`, method, route, { ...valid, ...nestedOperation[1](column) }]);
    const text = textColumn[route.split('/')[0]] || column;
    for (const [opName, op] of misfits) cases.push([`${opName} on a text column of a ${what}`, method, route, { ...valid, [text]: op }]);
  }
  for (const [name, method, route, body] of cases) {
    const alone = await rest(method, route, { body, sessionToken });
    assert.equal(alone.status, 400, `${name}: ${alone.status} ${JSON.stringify(alone.json)}`);
    assert.match(alone.json.error, /^Invalid (value|operation) at /, name);
    assert.ok(await healthy(), `the server stopped after ${name}`);

    const fine = { method: 'GET', path: '/parse/classes/Agent', body: { limit: 1 } };
    const batch = await rest('POST', 'batch', {
      sessionToken, body: { requests: [fine, { method, path: `/parse/${route}`, body }] },
    });
    assert.equal(batch.status, 400, `${name} in a batch: ${batch.status} ${JSON.stringify(batch.json)}`);
    assert.match(batch.json.error, /^Invalid (value|operation) at requests\.1\.body\./, name);
    assert.ok(await healthy(), `the server stopped after ${name} in a batch`);
  }
});

test('a malformed value in a query or a function\'s parameters is refused as well', async () => {
  const { sessionToken } = await targets();
  const badDate = { __type: 'Date', iso: 'x' };
  const cases = [
    ['where of a query', () => rest('GET', 'classes/Review', { sessionToken, query: { where: JSON.stringify({ createdAt: { $lt: badDate } }) } })],
    ['where of a POSTed query', () => rest('POST', 'classes/Review', { sessionToken, body: { _method: 'GET', where: { createdAt: { $lt: badDate } } } })],
    ['function parameter', () => rest('POST', 'functions/signUp', { body: { email: 'x@example.com', password: 'P', displayName: badDate } })],
  ];
  for (const [name, send] of cases) {
    const { status, json } = await send();
    assert.equal(status, 400, `${name}: ${status} ${JSON.stringify(json)}`);
    assert.match(json.error, /^Invalid value at /, name);
  }
  assert.ok(await healthy());
});

// The last line of defence, in a server of its own: errors that escape every handler while a
// request is served answer that request with 500, and the next one is served.
test('an error escaping a request is answered with 500 and does not end the process', async () => {
  const child = spawn(process.execPath, [path.join(__dirname, 'crash_guard_server.js')], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  try {
    const port = await new Promise((resolve, reject) => {
      child.stdout.once('data', (d) => resolve(Number(String(d).trim())));
      child.once('exit', (code) => reject(new Error(`the server ended at start (${code}): ${log}`)));
    });
    const get = async (route) => (await fetch(`http://127.0.0.1:${port}/${route}`)).status;
    for (const route of ['throw-in-timer', 'unhandled-rejection', 'throw-in-timer', 'unhandled-rejection']) {
      assert.equal(await get(route), 500, route);
      assert.equal(await get('fine'), 200, `after ${route}`);
    }
    assert.match(log, /uncaught error while serving GET \/throw-in-timer; the server keeps serving/);
    assert.match(log, /unhandled rejection while serving GET \/unhandled-rejection/);
    assert.equal(child.exitCode, null);
  } finally {
    child.kill();
  }
});
