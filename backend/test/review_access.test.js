'use strict';

// Who reads, joins and deletes the rows of a review, through the REST interface and LiveQuery.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const {
  Parse, master, pointerTo, refusal, reviewClasses, childClasses, trio, row, addParticipant, createReview,
  annotate, visibleRows, rowCount, refusedChange, assertRefused, newRepository,
} = require('./review_fixture');
const { LiveQueryConnection } = require('./live_query');
const { newUser } = require('./backend');

const hash = 'a1b2c3d4e5f60718293a4b5c6d7e8f9012345678';
const { OBJECT_NOT_FOUND, OPERATION_FORBIDDEN, DUPLICATE_VALUE, VALIDATION_ERROR } = Parse.Error;

test('an outsider can neither find, read, change, delete nor join the rows of a review', async () => {
  const { a, b, c } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 1, hashes: [hash] });
  const note = await annotate(b, made.review);
  const rows = {
    Review: made.review, ReviewUser: made.participants[0], ReviewAgent: made.runs[0],
    ReviewCommit: made.commits[0], ReviewAnnotation: note,
  };
  const harmless = {
    Review: { title: 'Mine now' }, ReviewUser: { status: 'inProgress' }, ReviewAgent: { status: 'running' },
    ReviewCommit: { hash: 'f'.repeat(40) }, ReviewAnnotation: { body: 'Overwritten' },
  };

  assert.deepEqual(await visibleRows(c, made.review), Object.fromEntries(reviewClasses.map((k) => [k, []])));
  for (const [className, object] of Object.entries(rows)) {
    assertRefused(await refusal(new Parse.Query(className).get(object.id, c.options)), OBJECT_NOT_FOUND);
    const blind = Parse.Object.extend(className).createWithoutData(object.id);
    blind.set(harmless[className]);
    assertRefused(await refusal(blind.save(null, c.options)), OBJECT_NOT_FOUND);
    assertRefused(await refusal(object.destroy(c.options)), OBJECT_NOT_FOUND);
    assert.equal(await rowCount(className, className === 'Review' ? object : made.review) > 0, true, className);
  }
  const stored = await new Parse.Query('Review').get(made.review.id, master);
  assert.equal(stored.get('title'), 'Fix the parser');

  // Nor can C add itself, or anything else, to the review.
  const joins = [
    row('ReviewUser', { user: pointerTo(c.user), review: made.review, role: 'reviewer', status: 'pending' }),
    row('ReviewAnnotation', { review: made.review, body: 'hi', type: 'comment' }),
    row('ReviewCommit', { review: made.review, hash }),
    row('ReviewAgent', { review: made.review, agent: made.runs[0].get('agent') }),
  ];
  for (const join of joins) assertRefused(await refusal(join.save(null, c.options)), OBJECT_NOT_FOUND, /Review not found/);
  assert.deepEqual(await visibleRows(c, made.review), Object.fromEntries(reviewClasses.map((k) => [k, []])));
});

test('a new participant reads the rows made before it joined; a removed one reads none', async () => {
  const { a, b } = await trio();
  const made = await createReview(a, { agentCount: 1, hashes: [hash] });
  const early = await annotate(a, made.review, { filePath: 'src/a.c', lineNumber: 4, hash });
  const before = await visibleRows(b, made.review);
  assert.deepEqual(Object.values(before).flat(), []);

  const bRow = await addParticipant(a, made.review, b.user, 'reviewer');
  const seen = await visibleRows(b, made.review);
  assert.deepEqual(seen.Review, [made.review.id]);
  assert.deepEqual(seen.ReviewUser.sort(), [made.own.id, bRow.id].sort());
  assert.deepEqual(seen.ReviewAgent, [made.runs[0].id]);
  assert.deepEqual(seen.ReviewCommit, [made.commits[0].id]);
  assert.deepEqual(seen.ReviewAnnotation, [early.id]);
  // The review list query of the application: B's rows of the repository, then the reviews.
  const mine = await new Parse.Query('ReviewUser').equalTo('user', pointerTo(b.user))
    .equalTo('repo', made.repository).find(b.options);
  assert.deepEqual(mine.map((r) => r.get('review').id), [made.review.id]);
  const listed = await new Parse.Query('Review').containedIn('objectId', [made.review.id]).include('user')
    .descending('createdAt').find(b.options);
  assert.equal(listed[0].get('user').get('displayName'), 'Ada');

  await bRow.destroy(a.options);
  assert.deepEqual(Object.values(await visibleRows(b, made.review)).flat(), []);
  assertRefused(await refusal(annotate(b, made.review)), OBJECT_NOT_FOUND);
});

test('the creator reads and changes a new review before its own participant row exists', async () => {
  const { a, b } = await trio();
  const repository = await newRepository(a);
  const review = await row('Review', { repo: repository, title: 'Draft', state: 'draft' }).save(null, a.options);
  const stored = await new Parse.Query('Review').include('user').get(review.id, a.options);
  assert.equal(stored.get('user').id, a.user.id, 'the creator is the requesting user');
  stored.set('title', 'Draft 2');
  await stored.save(null, a.options);
  await addParticipant(a, review, a.user, 'owner');
  await addParticipant(a, review, b.user, 'reviewer');
  const seenByB = await new Parse.Query('Review').get(review.id, b.options);
  assert.equal(seenByB.get('title'), 'Draft 2');

  const forged = row('Review', { user: pointerTo(b.user), repo: repository, title: 'As Bob', state: 'draft' });
  assertRefused(await refusal(forged.save(null, a.options)), OPERATION_FORBIDDEN, /signed-in user/);
  // The server keeps the rows' access: a client cannot open a row to everybody.
  const opened = new Parse.ACL();
  opened.setPublicReadAccess(true);
  opened.setPublicWriteAccess(true);
  assertRefused(await refusedChange(a, review, { ACL: opened }), OPERATION_FORBIDDEN, /access/);
  const given = await row('ReviewCommit', { review, hash, ACL: opened }).save(null, a.options);
  assert.equal((await new Parse.Query('ReviewCommit').get(given.id, master)).getACL().getPublicReadAccess(), false);
});

test('participants are added by the review\'s creator or owner, each user once', async () => {
  const { a, b, c } = await trio();
  const owner = await newUser('Olga');
  const made = await createReview(a, { chosen: [[b, 'reviewer'], [owner, 'owner']] });
  const candidate = { user: pointerTo(c.user), review: made.review, repo: made.repository, role: 'reviewer', status: 'pending' };

  for (const columns of [candidate, { ...candidate, user: pointerTo(b.user), role: 'owner' }]) {
    assertRefused(await refusal(row('ReviewUser', columns).save(null, b.options)), OPERATION_FORBIDDEN,
      /creator or owner may add participants/);
  }
  assertRefused(await refusal(row('ReviewUser', { ...candidate, user: pointerTo(b.user) }).save(null, a.options)),
    DUPLICATE_VALUE, /already takes part/);
  for (const [columns, message] of [
    [{ ...candidate, status: 'approved', rating: 5 }, /starts as pending or observing/],
    [{ ...candidate, rating: 5 }, /no rating yet/],
    [{ ...candidate, user: undefined }, /needs a user/],
    [{ ...candidate, repo: await newRepository(a) }, /review's repository/],
  ]) {
    assertRefused(await refusal(row('ReviewUser', columns).save(null, a.options)), VALIDATION_ERROR, message);
  }
  const added = await row('ReviewUser', candidate).save(null, owner.options);
  assert.deepEqual((await visibleRows(c, made.review)).Review, [made.review.id]);

  // Two saves of the same participant at once: the unique index lets one through.
  const dave = await newUser('Dave');
  const both = await Promise.allSettled([0, 1].map(() =>
    row('ReviewUser', { ...candidate, user: pointerTo(dave.user) }).save(null, a.options)));
  assert.equal(both.filter((r) => r.status === 'fulfilled').length, 1);
  assert.equal(both.find((r) => r.status === 'rejected').reason.code, DUPLICATE_VALUE);

  // Only the creator removes participants.
  assertRefused(await refusal(added.destroy(owner.options)), OPERATION_FORBIDDEN, /creator may delete/);
});

test('only the creator deletes a review; its rows go first or with it', async () => {
  const { a, b } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 2, hashes: [hash, 'b'.repeat(40)] });
  const notes = [await annotate(a, made.review), await annotate(b, made.review), await annotate(b, made.review)];

  assertRefused(await refusal(made.review.destroy(b.options)), OPERATION_FORBIDDEN, /creator may delete it/);
  for (const object of [made.runs[0], made.commits[0], made.own, made.participants[0]]) {
    assertRefused(await refusal(object.destroy(b.options)), OPERATION_FORBIDDEN, /creator may delete/);
  }

  // As the application's deleteReview: agents, annotations, commits, participants, the review.
  for (const object of [...made.runs, ...notes, ...made.commits, made.own, ...made.participants]) {
    await object.destroy(a.options);
  }
  await made.review.destroy(a.options);
  for (const className of reviewClasses) assert.equal(await rowCount(className, made.review), 0, className);
  const role = await new Parse.Query(Parse.Role).equalTo('name', `review_${made.review.id}`).first(master);
  assert.equal(role, undefined, 'the review\'s role goes with it');

  // A review deleted with its rows still in place takes them along.
  const second = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 1, hashes: [hash] });
  await annotate(b, second.review);
  await second.review.destroy(a.options);
  for (const className of reviewClasses) assert.equal(await rowCount(className, second.review), 0, className);
});

// Subscriptions of the selected review, as the application opens them.
async function subscribeToReview(connection, actor, review) {
  const ids = {};
  for (const className of reviewClasses) {
    const where = className === 'Review' ? { objectId: review.id } : { review: review.toPointer() };
    ids[className] = await connection.subscribe(className, where, actor.options.sessionToken);
  }
  return ids;
}

function eventsOf(connection, ids) {
  return Object.fromEntries(Object.entries(ids).map(([className, id]) => [className, connection.events(id)]));
}

// A notification about a review of its own, to mark a point in the target's events.
async function notifyAsMarker(sender, target) {
  const { review } = await createReview(sender, { chosen: [[target, 'reviewer']] });
  return row('Notification', { targetUser: pointerTo(target.user), review, message: 'marker', type: 'reviewCreated' })
    .save(null, sender.options);
}

test('LiveQuery gives a review\'s changes to its participants and to nobody else', async () => {
  const { a, b, c } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 1 });
  const bSocket = await LiveQueryConnection.open(b.options.sessionToken);
  const cSocket = await LiveQueryConnection.open(c.options.sessionToken);
  try {
    const bIds = await subscribeToReview(bSocket, b, made.review);
    const cIds = await subscribeToReview(cSocket, c, made.review);
    const cOwn = await cSocket.subscribe('Notification', { targetUser: pointerTo(c.user).toPointer() },
      c.options.sessionToken);

    made.review.set('state', 'reviewing');
    await made.review.save(null, a.options);
    const run = made.runs[0];
    run.set('status', 'running');
    await run.save(null, a.options);
    await row('ReviewCommit', { review: made.review, hash }).save(null, a.options);
    const note = await annotate(a, made.review);
    const late = await addParticipant(a, made.review, (await newUser('Dora')).user, 'observer');

    await bSocket.waitFor((m) => m.requestId === bIds.ReviewUser && m.op === 'create' && m.object.objectId === late.id);
    const seen = eventsOf(bSocket, bIds);
    assert.ok(seen.Review.some((m) => m.op === 'update' && m.object.state === 'reviewing'));
    assert.ok(seen.ReviewAgent.some((m) => m.op === 'update' && m.object.status === 'running'));
    assert.equal(seen.ReviewCommit.filter((m) => m.op === 'create').length, 1);
    assert.ok(seen.ReviewAnnotation.some((m) => m.op === 'create' && m.object.objectId === note.id));

    // C's own notification comes after all of the above; none of the review's events came first.
    const marker = await notifyAsMarker(a, c);
    await cSocket.waitFor((m) => m.requestId === cOwn && m.object && m.object.objectId === marker.id);
    assert.deepEqual(eventsOf(cSocket, cIds), Object.fromEntries(reviewClasses.map((k) => [k, []])));
  } finally {
    bSocket.close();
    cSocket.close();
  }
});

test('LiveQuery follows a participant in and out of a review at once', async () => {
  const { a, b } = await trio();
  const made = await createReview(a);
  // B is connected and subscribed before it joins, as with a long-open connection.
  const bSocket = await LiveQueryConnection.open(b.options.sessionToken);
  try {
    const bIds = await subscribeToReview(bSocket, b, made.review);
    const bOwn = await bSocket.subscribe('Notification', { targetUser: pointerTo(b.user).toPointer() },
      b.options.sessionToken);
    const hidden = await annotate(a, made.review, { body: 'before B joined' });

    const bRow = await addParticipant(a, made.review, b.user, 'reviewer');
    const shown = await annotate(a, made.review, { body: 'after B joined' });
    await bSocket.waitFor((m) => m.requestId === bIds.ReviewAnnotation && m.object && m.object.objectId === shown.id);

    await bRow.destroy(a.options);
    const gone = await annotate(a, made.review, { body: 'after B left' });
    made.review.set('title', 'Renamed after B left');
    await made.review.save(null, a.options);
    const marker = await notifyAsMarker(a, b);
    await bSocket.waitFor((m) => m.requestId === bOwn && m.object && m.object.objectId === marker.id);

    const annotations = bSocket.events(bIds.ReviewAnnotation).map((m) => m.object.objectId);
    assert.ok(!annotations.includes(hidden.id) && !annotations.includes(gone.id), JSON.stringify(annotations));
    assert.ok(!bSocket.events(bIds.Review).some((m) => m.object.title === 'Renamed after B left'));
  } finally {
    bSocket.close();
  }
});

// The LiveQuery server keeps a session's sign-in for a second (the server's cacheTimeout) and a
// user's roles for five; between the two, a join or a leave must still reach the roles.
test('LiveQuery follows a participant who joins and leaves after a quiet spell', async () => {
  const { a, b } = await trio();
  const made = await createReview(a);
  const bSocket = await LiveQueryConnection.open(b.options.sessionToken);
  const quietSpell = () => new Promise((resolve) => { setTimeout(resolve, 1500); });
  try {
    const notes = await bSocket.subscribe('ReviewAnnotation', { review: made.review.toPointer() }, b.options.sessionToken);
    const bOwn = await bSocket.subscribe('Notification', { targetUser: pointerTo(b.user).toPointer() },
      b.options.sessionToken);
    const hidden = await annotate(a, made.review, { body: 'before B joined' });
    const first = await notifyAsMarker(a, b);
    await bSocket.waitFor((m) => m.requestId === bOwn && m.object && m.object.objectId === first.id);
    await quietSpell();

    const bRow = await addParticipant(a, made.review, b.user, 'reviewer');
    const shown = await annotate(a, made.review, { body: 'after B joined' });
    await bSocket.waitFor((m) => m.requestId === notes && m.object && m.object.objectId === shown.id);
    await quietSpell();

    await bRow.destroy(a.options);
    const gone = await annotate(a, made.review, { body: 'after B left' });
    const last = await notifyAsMarker(a, b);
    await bSocket.waitFor((m) => m.requestId === bOwn && m.object && m.object.objectId === last.id);
    assert.deepEqual(bSocket.events(notes).map((m) => m.object.objectId), [shown.id],
      JSON.stringify({ hidden: hidden.id, shown: shown.id, gone: gone.id }));
  } finally {
    bSocket.close();
  }
});

test('rows of a review need a review that exists', async () => {
  const { a } = await trio();
  for (const className of childClasses) {
    const missing = row(className, { hash, body: 'x' });
    assertRefused(await refusal(missing.save(null, a.options)), VALIDATION_ERROR, /needs a review/);
    const gone = row(className, { review: Parse.Object.extend('Review').createWithoutData('nOsUcHrEvIeW'), hash });
    assertRefused(await refusal(gone.save(null, a.options)), OBJECT_NOT_FOUND, /Review not found/);
  }
});
