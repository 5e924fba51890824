'use strict';

// What one signed-in user may make the server read, store and send: rows per query, rows
// created per user, and uploaded files.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { test } = require('node:test');
const { Parse, settings, newUser, pointerTo, rest, withDatabase } = require('./backend');
const { createReview } = require('./review_fixture');

// `<requests>/<seconds>` of a rate limit as the backend reads it, else its default.
function rateCount(name, fallback) {
  const match = /^\s*(\d+)\s*\//.exec(process.env[name] || '');
  return match ? Number(match[1]) : fallback;
}

test('a query gets at most 1000 rows, whatever limit it asks for', async () => {
  const a = await newUser();
  const { review } = await createReview(a);
  // More rows than the cap, written straight into the table: saving them one by one is slow.
  await withDatabase((db) => db.query(
    `insert into "ReviewCommit" ("objectId", "createdAt", "updatedAt", "_rperm", "_wperm", "hash", "review")
     select substr(md5(random()::text), 1, 10), now(), now(), array[$1], array[$1], 'h' || i, $2
     from generate_series(1, 1001) as i`, [a.user.id, review.id]));
  try {
    const sessionToken = a.options.sessionToken;
    const where = { review: review.toPointer() };
    const found = (reply) => reply.json?.results?.length ?? reply.json;
    const asked = [
      ['query string', await rest('GET', 'classes/ReviewCommit', { sessionToken, query: { where: JSON.stringify(where), limit: '1000000' } })],
      ['POSTed query', await rest('POST', 'classes/ReviewCommit', { sessionToken, body: { _method: 'GET', where, limit: 5000 } })],
    ];
    const batch = await rest('POST', 'batch', {
      sessionToken, body: { requests: [{ method: 'GET', path: '/parse/classes/ReviewCommit', body: { where, limit: 2000 } }] },
    });
    asked.push(['batch', { json: batch.json?.[0]?.success }]);
    for (const [name, reply] of asked) assert.equal(found(reply), 1000, name);
    // Up to the cap a query gets what it asks for, and the rest is reached page by page.
    const page = await rest('POST', 'classes/ReviewCommit', { sessionToken, body: { _method: 'GET', where, limit: 1000, skip: 1000 } });
    assert.equal(found(page), 1);
  } finally {
    await withDatabase((db) => db.query('delete from "ReviewCommit" where "review" = $1', [review.id]));
  }
});

// Creates rows in batches of 50 until the server refuses; gives how many it took.
async function createUntilRefused(who, path, body, most) {
  let created = 0;
  for (let i = 0; i <= most; i += 50) {
    const requests = Array.from({ length: 50 }, () => ({ method: 'POST', path: `/parse/classes/${path}`, body }));
    const reply = await rest('POST', 'batch', { sessionToken: who.options.sessionToken, body: { requests } });
    if (reply.status !== 200) {
      assert.match(reply.json.error, /Too many requests/);
      return created;
    }
    created += reply.json.filter((r) => r.success).length;
  }
  return created;
}

test('creating annotations and notifications is rate-limited per user, also inside batches', async () => {
  const a = await newUser('Ada');
  const b = await newUser('Bob');
  const { review } = await createReview(a, { chosen: [[b, 'reviewer']] });
  const reviewPointer = review.toPointer();
  const rows = [
    ['ReviewAnnotation', { review: reviewPointer, body: 'x', type: 'comment' }, rateCount('KORVALEN_RATE_LIMIT_ANNOTATIONS', 600)],
    ['Notification', { review: reviewPointer, targetUser: pointerTo(b.user).toPointer(), message: 'm', type: 'annotationAdded' },
      rateCount('KORVALEN_RATE_LIMIT_NOTIFICATIONS', 300)],
  ];
  for (const [className, body, limit] of rows) {
    const created = await createUntilRefused(a, className, body, limit + 50);
    assert.ok(created <= limit && created > limit - 50, `${className}: ${created} created, limit ${limit}`);
    const alone = await rest('POST', `classes/${className}`, { sessionToken: a.options.sessionToken, body });
    assert.equal(alone.status, 429, className);
    // Reading is not creating, and another user is counted apart.
    const read = await rest('POST', `classes/${className}`, { sessionToken: a.options.sessionToken, body: { _method: 'GET', limit: 1 } });
    assert.equal(read.status, 200, className);
  }
  const annotation = await new Parse.Object('ReviewAnnotation').save({ review, body: 'still here', type: 'comment' }, b.options);
  assert.ok(annotation.id);
});

async function upload(name, contentType, bytes, sessionToken) {
  const reply = await fetch(`${settings.KORVALEN_SERVER_URL}/files/${name}`, {
    method: 'POST',
    headers: {
      'X-Parse-Application-Id': settings.KORVALEN_APP_ID,
      'X-Parse-Client-Key': settings.KORVALEN_CLIENT_KEY,
      'Content-Type': contentType,
      ...(sessionToken ? { 'X-Parse-Session-Token': sessionToken } : {}),
    },
    body: bytes,
  });
  const text = await reply.text();
  return { status: reply.status, text };
}

test('only pictures up to 5 MB are uploaded, by signed-in users', async () => {
  const a = await newUser();
  const token = a.options.sessionToken;
  const picture = crypto.randomBytes(40 * 1024);
  const refused = [
    ['a text file', await upload('notes.txt', 'text/plain', picture, token)],
    ['a page', await upload('page.html', 'text/html', picture, token)],
    ['a page without extension', await upload('page', 'text/html', picture, token)],
    ['a picture over 5 MB', await upload('avatar.png', 'image/png', crypto.randomBytes(5 * 1024 * 1024 + 1), token)],
    ['a picture without a session', await upload('avatar.png', 'image/png', picture)],
  ];
  for (const [name, { status, text }] of refused) assert.ok(status >= 400 && status < 500, `${name}: ${status} ${text}`);

  const taken = await upload('avatar.png', 'image/png', picture, token);
  assert.equal(taken.status, 201, taken.text);
  const { name, url } = JSON.parse(taken.text);
  const saved = await rest('PUT', `users/${a.user.id}`, { sessionToken: token, body: { avatarFile: { __type: 'File', name, url } } });
  assert.equal(saved.status, 200, JSON.stringify(saved.json));
});

test('uploads are rate-limited per user', async () => {
  const a = await newUser('Ada');
  const b = await newUser('Bob');
  const limit = rateCount('KORVALEN_RATE_LIMIT_UPLOADS', 30);
  const picture = crypto.randomBytes(1024);
  let taken = 0;
  let last;
  for (let i = 0; i <= limit; i += 1) {
    last = await upload('avatar.png', 'image/png', picture, a.options.sessionToken);
    if (last.status !== 201) break;
    taken += 1;
  }
  assert.equal(taken, limit);
  assert.equal(last.status, 429, last.text);
  assert.match(last.text, /Too many requests/);
  // Another user is counted apart.
  const other = await upload('avatar.png', 'image/png', picture, b.options.sessionToken);
  assert.equal(other.status, 201, other.text);
});
