'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { Parse, settings, master, uniqueEmail, newUser, pointerTo, refusal } = require('./backend');
const { LiveQueryConnection } = require('./live_query');
const { createReview, newRepository } = require('./review_fixture');
const { definitions } = require('../schema');

const systemClasses = ['_Role', '_Installation', '_Session'];
const korvalenClasses = definitions.map((d) => d.className).filter((c) => !systemClasses.includes(c));

// A notification about a review of the sender's in which the target takes part.
async function notification(sender, target, extra = {}) {
  const review = extra.review ||
    (await createReview(sender, { chosen: sender === target ? [] : [[target, 'reviewer']] })).review;
  const row = new Parse.Object('Notification');
  row.set({ targetUser: pointerTo(target.user), review, message: 'hello', type: 'reviewCreated', isRead: false, ...extra });
  return row.save(null, sender.options);
}

test('anonymous requests are refused on every class', async () => {
  for (const className of korvalenClasses) {
    const find = await refusal(new Parse.Query(className).find());
    assert.equal(find.code, Parse.Error.OBJECT_NOT_FOUND, `find on ${className}`);
    assert.match(find.message, /Permission denied/, `find on ${className}`);
    if (className !== '_User') {
      const create = await refusal(new Parse.Object(className).save());
      assert.match(create.message, /Permission denied/, `create on ${className}`);
    }
  }
});

test('anonymous LiveQuery subscriptions are refused', async () => {
  const target = await newUser();
  const anonymous = await LiveQueryConnection.open();
  try {
    await assert.rejects(
      anonymous.subscribe('Notification', { targetUser: pointerTo(target.user).toPointer() }),
      /Permission denied/);
  } finally {
    anonymous.close();
  }
});

test('a signed-in client can neither make a class nor add a column', async () => {
  const a = await newUser();
  const strange = new Parse.Object(`Intruder${Date.now()}`);
  strange.set('x', 1);
  const classErr = await refusal(strange.save(null, a.options));
  assert.equal(classErr.code, Parse.Error.OPERATION_FORBIDDEN);

  const { review } = await createReview(a);
  for (const className of ['Review', 'Notification', '_User']) {
    const row = className === '_User' ? a.user : new Parse.Object(className);
    if (className === 'Notification') row.set({ targetUser: pointerTo(a.user), review });
    row.set('unplannedColumn', 'x');
    const columnErr = await refusal(row.save(null, a.options));
    assert.equal(columnErr.code, Parse.Error.OPERATION_FORBIDDEN, `new column on ${className}`);
  }
});

test('every declared column can be written by a signed-in user and read back', async () => {
  const a = await newUser();
  const [agent] = await new Parse.Query('Agent').limit(1).find(a.options);
  const repo = await new Parse.Object('Repository').save({ url: `https://github.com/o/${uniqueEmail()}` }, a.options);
  const review = await new Parse.Object('Review').save({
    user: pointerTo(a.user), repo, title: 'T', state: 'draft', pullNumber: 7,
    stagedTreeHash: 'abc', reworkCommitSha: 'def', tutorial: true, tutorialStep: 0,
  }, a.options);
  const opened = new Date('2024-05-06T07:08:09.123Z');
  // Each row is created and then moved along as the workflow allows, one save per step.
  const rows = {
    UserRepository: [{
      user: pointerTo(a.user), repository: repo, displayName: 'R', accountName: 'me@github.com',
      localPathMac: '/tmp/r', lastOpenedAt: opened,
    }],
    ReviewUser: [
      { user: pointerTo(a.user), review, repo, role: 'reviewer', status: 'pending' },
      { status: 'inProgress' },
      { status: 'approved', rating: 5 },
    ],
    ReviewAgent: [{ agent, review }, { status: 'running', rating: 3 }],
    ReviewCommit: [{ hash: '0123456789abcdef0123456789abcdef01234567', review }],
    ReviewAnnotation: [{
      review, user: pointerTo(a.user), body: 'b', type: 'defect', filePath: 'a.c', lineNumber: 3, hash: 'h',
    }],
    AgentAnnotation: [{ review, agent, body: 'found', type: 'comment' }],
    Notification: [{
      targetUser: pointerTo(a.user), review, message: 'm', type: 'annotationAdded', isRead: true,
    }],
  };
  for (const [name, steps] of Object.entries(rows)) {
    const className = name === 'AgentAnnotation' ? 'ReviewAnnotation' : name;
    const row = new Parse.Object(className);
    for (const columns of steps) await row.save(columns, a.options);
    const read = await new Parse.Query(className).get(row.id, a.options);
    for (const [key, value] of Object.entries(Object.assign({}, ...steps))) {
      const got = read.get(key);
      if (value instanceof Parse.Object) assert.equal(got.id, value.id, `${name}.${key}`);
      else if (value instanceof Date) assert.equal(got.toISOString(), value.toISOString(), `${name}.${key}`);
      else assert.equal(got, value, `${name}.${key}`);
    }
  }
  // The review's rating is the mean of the participant's 5 and the agent's 3.
  const rated = await new Parse.Query('Review').get(review.id, a.options);
  await rated.save({ rating: 4 }, a.options);
  assert.equal((await new Parse.Query('Review').get(review.id, a.options)).get('rating'), 4);

  a.user.set('displayName', 'Renamed');
  const avatar = await new Parse.File('avatar.png', { base64: 'iVBORw0KGgo=' }).save(a.options);
  a.user.set('avatarFile', avatar);
  await a.user.save(null, a.options);
  const me = await new Parse.Query(Parse.User).get(a.user.id, a.options);
  assert.equal(me.get('displayName'), 'Renamed');
  assert.equal(me.get('avatarFile').name(), avatar.name());

  // The picture is served back, and kept in the backend's state folder.
  const served = await fetch(avatar.url());
  assert.equal(served.status, 200);
  assert.equal(Buffer.from(await served.arrayBuffer()).toString('base64'), 'iVBORw0KGgo=');
  assert.ok(fs.existsSync(path.join(settings.KORVALEN_BACKEND_STATE, 'files', avatar.name())));
});

test('agents are read by signed-in users and written by the server only', async () => {
  const a = await newUser();
  const agents = await new Parse.Query('Agent').find(a.options);
  const byName = new Map(agents.map((r) => [r.get('name'), r]));
  assert.ok(byName.size >= 3);
  assert.equal(byName.size, agents.length, 'seeding twice made no duplicates');
  assert.ok(agents.some((r) => r.get('enabled') === false), 'a disabled agent is seeded too');
  for (const r of agents) assert.ok(['unknown', 'anthropic', 'xai'].includes(r.get('vendor')));

  const created = await refusal(new Parse.Object('Agent').save({ name: 'Mine', model: 'm', vendor: 'xai' }, a.options));
  assert.equal(created.code, Parse.Error.OPERATION_FORBIDDEN);

  const target = agents[0];
  const originalName = target.get('name');
  target.set('name', 'Hijacked');
  const updated = await refusal(target.save(null, a.options));
  assert.equal(updated.code, Parse.Error.OPERATION_FORBIDDEN);
  const deleted = await refusal(target.destroy(a.options));
  assert.equal(deleted.code, Parse.Error.OPERATION_FORBIDDEN);
  const again = await new Parse.Query('Agent').get(target.id, master);
  assert.equal(again.get('name'), originalName);
});

test('users who share a repository read each other\'s names but write only themselves', async () => {
  const a = await newUser('Alice');
  const b = await newUser('Bob');
  const repository = await newRepository(a);
  for (const who of [a, b]) await new Parse.Object('UserRepository').save({ repository, displayName: 'R' }, who.options);
  const seen = await new Parse.Query(Parse.User).get(a.user.id, b.options);
  assert.equal(seen.get('displayName'), 'Alice');
  assert.equal(seen.get('email'), undefined, 'another user\'s e-mail column stays hidden');

  seen.set('displayName', 'Mallory');
  const err = await refusal(seen.save(null, b.options));
  assert.ok([Parse.Error.OBJECT_NOT_FOUND, Parse.Error.SESSION_MISSING].includes(err.code), `code ${err.code}`);
  const still = await new Parse.Query(Parse.User).get(a.user.id, master);
  assert.equal(still.get('displayName'), 'Alice');

  const roles = await refusal(new Parse.Query(Parse.Role).find(a.options));
  assert.match(roles.message, /Permission denied/);
});

test('a notification is seen by its target and sender only, and the sender cannot be forged', async () => {
  const a = await newUser('Target');
  const b = await newUser('Sender');
  const c = await newUser('Outsider');

  const sent = await notification(b, a, { creator: pointerTo(c.user) });
  const stored = await new Parse.Query('Notification').get(sent.id, master);
  assert.equal(stored.get('creator').id, b.user.id, 'the creator is the real sender');

  assert.equal((await new Parse.Query('Notification').get(sent.id, a.options)).id, sent.id);
  assert.equal((await new Parse.Query('Notification').get(sent.id, b.options)).id, sent.id);
  const hidden = await refusal(new Parse.Query('Notification').get(sent.id, c.options));
  assert.equal(hidden.code, Parse.Error.OBJECT_NOT_FOUND);
  const found = await new Parse.Query('Notification').equalTo('targetUser', pointerTo(a.user)).find(c.options);
  assert.deepEqual(found, []);

  // The sender cannot change it afterwards, the target can mark it read but not re-address it.
  const bCopy = await new Parse.Query('Notification').get(sent.id, b.options);
  bCopy.set('message', 'changed');
  assert.equal((await refusal(bCopy.save(null, b.options))).code, Parse.Error.OBJECT_NOT_FOUND);

  const aCopy = await new Parse.Query('Notification').get(sent.id, a.options);
  aCopy.set('isRead', true);
  await aCopy.save(null, a.options);
  for (const [key, value] of [['creator', pointerTo(a.user)], ['targetUser', pointerTo(c.user)]]) {
    const copy = await new Parse.Query('Notification').get(sent.id, a.options);
    copy.set(key, value);
    assert.equal((await refusal(copy.save(null, a.options))).code, Parse.Error.VALIDATION_ERROR, key);
  }
  const opened = await new Parse.Query('Notification').get(sent.id, a.options);
  opened.setACL(new Parse.ACL());
  assert.equal((await refusal(opened.save(null, a.options))).code, Parse.Error.VALIDATION_ERROR, 'ACL');

  const final = await new Parse.Query('Notification').get(sent.id, master);
  assert.equal(final.get('isRead'), true);
  assert.equal(final.get('creator').id, b.user.id);
  assert.equal(final.get('targetUser').id, a.user.id);
});

test('a notification needs a target and a known type', async () => {
  const a = await newUser();
  const noTarget = new Parse.Object('Notification');
  noTarget.set({ message: 'm', type: 'reviewCreated' });
  assert.equal((await refusal(noTarget.save(null, a.options))).code, Parse.Error.VALIDATION_ERROR);
  const badType = await refusal(notification(a, a, { type: 'ReviewCreated' }));
  assert.equal(badType.code, Parse.Error.VALIDATION_ERROR);
});

test('LiveQuery delivers a notification to its target and to nobody else', async () => {
  const a = await newUser('Target');
  const b = await newUser('Snoop');
  const c = await newUser('Sender');
  const forA = { targetUser: pointerTo(a.user).toPointer() };
  const forB = { targetUser: pointerTo(b.user).toPointer() };
  const aSocket = await LiveQueryConnection.open(a.options.sessionToken);
  const bSocket = await LiveQueryConnection.open(b.options.sessionToken);
  try {
    const snooping = await bSocket.subscribe('Notification', forA, b.options.sessionToken);
    const bOwn = await bSocket.subscribe('Notification', forB, b.options.sessionToken);
    const aOwn = await aSocket.subscribe('Notification', forA, a.options.sessionToken);

    const secret = await notification(c, a);
    await aSocket.waitFor((m) => m.requestId === aOwn && m.op === 'create' && m.object.objectId === secret.id);

    // Events reach one socket in order: once B has its own later notification, A's would
    // have come before it.
    const marker = await notification(a, b);
    await bSocket.waitFor((m) => m.requestId === bOwn && m.op === 'create' && m.object.objectId === marker.id);
    assert.deepEqual(bSocket.events(snooping), []);
    assert.deepEqual(bSocket.events(bOwn).map((m) => m.object.objectId), [marker.id]);
  } finally {
    aSocket.close();
    bSocket.close();
  }
});

test('a notification goes from a participant of its review to another participant of it', async () => {
  const [a, b, c, d] = await Promise.all([newUser('Ada'), newUser('Bob'), newUser('Cy'), newUser('Dee')]);
  const { review } = await createReview(a, { chosen: [[b, 'reviewer']] });
  const { review: other } = await createReview(d, { chosen: [[c, 'reviewer']] });
  const cases = [
    // [name, sender, target, review, expected refusal (none = sent)]
    ['creator to participant', a, b, review],
    ['participant to creator', b, a, review],
    ['outsider about the review', c, a, review, Parse.Error.OBJECT_NOT_FOUND],
    ['participant to an outsider', a, c, review, Parse.Error.OPERATION_FORBIDDEN],
    ['participant about a review of others', b, c, other, Parse.Error.OBJECT_NOT_FOUND],
    ['no review', a, b, null, Parse.Error.VALIDATION_ERROR],
    ['a review that does not exist', a, b, Parse.Object.extend('Review').createWithoutData('nOsUcHrEvIeW'),
      Parse.Error.OBJECT_NOT_FOUND],
  ];
  for (const [name, sender, target, about, refused] of cases) {
    const row = new Parse.Object('Notification');
    row.set({ targetUser: pointerTo(target.user), message: name, type: 'annotationAdded' });
    if (about) row.set('review', about);
    if (!refused) {
      await row.save(null, sender.options);
      continue;
    }
    const err = await refusal(row.save(null, sender.options));
    assert.equal(err.code, refused, `${name}: ${err.message}`);
  }
  const sent = await new Parse.Query('Notification').containedIn('targetUser', [a, b, c].map((u) => pointerTo(u.user)))
    .find(master);
  assert.deepEqual(sent.map((n) => n.get('message')).sort(), ['creator to participant', 'participant to creator']);
});

test('oversized texts are refused with a clear error and stored nowhere', async () => {
  const a = await newUser('Ada');
  const { review, repository } = await createReview(a);
  const [agent] = await new Parse.Query('Agent').limit(1).find(a.options);
  const big = (n) => 'x'.repeat(n);
  const cases = [
    // [class, columns, the column named in the refusal]
    ['ReviewCommit', { review, hash: big(5 * 1024 * 1024) }, 'ReviewCommit.hash'],
    ['Review', { repo: repository, title: big(1001), state: 'draft' }, 'Review.title'],
    ['Review', { repo: repository, title: 'T', state: 'draft', stagedTreeHash: big(129) }, 'Review.stagedTreeHash'],
    ['ReviewAnnotation', { review, body: big(200001) }, 'ReviewAnnotation.body'],
    ['ReviewAnnotation', { review, body: 'b', filePath: big(4097) }, 'ReviewAnnotation.filePath'],
    ['Repository', { url: `https://github.com/${big(2048)}` }, 'Repository.url'],
    ['UserRepository', { repository, displayName: big(501) }, 'UserRepository.displayName'],
    ['UserRepository', { repository, localPathMac: big(4097) }, 'UserRepository.localPathMac'],
    ['Notification', { review, targetUser: pointerTo(a.user), message: big(2001), type: 'reviewCreated' }, 'Notification.message'],
  ];
  for (const [className, columns, column] of cases) {
    const err = await refusal(new Parse.Object(className).save(columns, a.options));
    assert.equal(err.code, Parse.Error.VALIDATION_ERROR, `${column}: ${err.message}`);
    assert.match(err.message, new RegExp(`^${column.replace('.', '\\.')} is too long \\(\\d+ characters; at most \\d+\\)$`));
  }
  for (const [column, value] of [['displayName', big(1024 * 1024)], ['password', `Aa1${big(10 * 1024 * 1024)}`]]) {
    const me = await new Parse.Query(Parse.User).get(a.user.id, a.options);
    me.set(column, value);
    assert.match((await refusal(me.save(null, a.options))).message, new RegExp(`^_User\\.${column} is too long`));
  }
  assert.equal((await new Parse.Query(Parse.User).get(a.user.id, master)).get('displayName'), 'Ada');

  // Parameters: the sign-up's and the AI call's, before anything runs.
  const params = [
    ['signUp', { email: `${big(300)}@example.com`, password: 'Korvalen1x', displayName: 'N' }, 'email'],
    ['signUp', { email: 'n@example.com', password: `Aa1${big(10 * 1024 * 1024)}`, displayName: 'N' }, 'password'],
    ['signUp', { email: 'n@example.com', password: 'Korvalen1x', displayName: big(201) }, 'displayName'],
    ['sendAiPrompt', { prompt: 'p', model: big(10 * 1024 * 1024), vendor: 'xai' }, 'model'],
    ['sendAiPrompt', { prompt: 'p', model: 'm', vendor: big(1024) }, 'vendor'],
  ];
  for (const [name, values, param] of params) {
    const err = await refusal(Parse.Cloud.run(name, values, a.options));
    assert.equal(err.code, Parse.Error.VALIDATION_ERROR, `${name}.${param}: ${err.message}`);
    assert.match(err.message, new RegExp(`^The parameter "${param}" is too long`));
  }
  // Within the caps, a hash of SHA-256's length and a long comment are taken.
  await new Parse.Object('ReviewCommit').save({ review, hash: 'a'.repeat(64) }, a.options);
  await new Parse.Object('ReviewAnnotation').save({ review, body: big(100000) }, a.options);
});
