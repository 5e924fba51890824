'use strict';

// Repository rows are shared and unique per URL; a user's repository entry is its own.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const {
  Parse, master, pointerTo, refusal, trio, row, newRepository, assertRefused, refusedChange, createReview, tutorialBot,
} = require('./review_fixture');
const { uniqueEmail, newUser } = require('./backend');

const { OBJECT_NOT_FOUND, OPERATION_FORBIDDEN, DUPLICATE_VALUE, VALIDATION_ERROR } = Parse.Error;

test('a repository entry is its user\'s; others see it without its local path and account name', async () => {
  const { a, b } = await trio();
  const repository = await newRepository(a);
  const entry = { repository, displayName: 'Parser', accountName: 'ada@github.com', localPathMac: '/Users/ada/src/parser' };

  assertRefused(await refusal(row('UserRepository', { ...entry, user: pointerTo(b.user) }).save(null, a.options)),
    OPERATION_FORBIDDEN, /only be made for yourself/);
  const mine = await row('UserRepository', entry).save(null, a.options);
  await row('UserRepository', { repository, displayName: 'Mine', localPathMac: '/home/bob/p' }).save(null, b.options);

  // A's own reads keep every column.
  const own = await new Parse.Query('UserRepository').equalTo('user', pointerTo(a.user)).include('repository')
    .find(a.options);
  assert.deepEqual(own.map((r) => [r.get('user').id, r.get('accountName'), r.get('localPathMac')]),
    [[a.user.id, 'ada@github.com', '/Users/ada/src/parser']]);

  // B lists the repository's other users, as for reviewer candidates.
  const others = await new Parse.Query('UserRepository').equalTo('repository', repository)
    .notEqualTo('user', pointerTo(b.user)).include('user').find(b.options);
  assert.equal(others.length, 1);
  const [seen] = others;
  assert.equal(seen.get('user').get('displayName'), 'Ada');
  assert.equal(seen.get('displayName'), 'Parser');
  assert.equal(seen.get('localPathMac'), undefined);
  assert.equal(seen.get('accountName'), undefined);
  assert.equal((await new Parse.Query('UserRepository').get(mine.id, b.options)).get('localPathMac'), undefined);

  // B can neither change nor delete it.
  const blind = Parse.Object.extend('UserRepository').createWithoutData(mine.id);
  blind.set('lastOpenedAt', new Date());
  assertRefused(await refusal(blind.save(null, b.options)), OBJECT_NOT_FOUND);
  assertRefused(await refusal(mine.destroy(b.options)), OBJECT_NOT_FOUND);

  // A keeps its row: opened, closed, but never handed to someone else.
  mine.set('lastOpenedAt', new Date());
  await mine.save(null, a.options);
  assertRefused(await refusedChange(a, mine, { user: pointerTo(b.user) }), VALIDATION_ERROR, /cannot be changed/);
  await mine.destroy(a.options);
  assert.equal(await new Parse.Query('Repository').equalTo('objectId', repository.id).count(master), 1,
    'the shared row stays');
});

test('one Repository row per url, which nobody changes or deletes', async () => {
  const { a, b } = await trio();
  const url = `https://github.com/korvalen/${uniqueEmail()}`;
  const first = await row('Repository', { url }).save(null, a.options);

  const err = await refusal(row('Repository', { url }).save(null, b.options));
  assertRefused(err, DUPLICATE_VALUE, /^A repository with this url already exists$/);
  // The refused client finds the existing row by the same url.
  assert.equal((await new Parse.Query('Repository').equalTo('url', url).first(b.options)).id, first.id);

  // Clients that race: the unique index lets exactly one through.
  const raced = `https://gitlab.com/korvalen/${uniqueEmail()}`;
  const results = await Promise.allSettled([a, b, a, b].map((who) => row('Repository', { url: raced }).save(null, who.options)));
  assert.equal(results.filter((r) => r.status === 'fulfilled').length, 1);
  for (const r of results.filter((x) => x.status === 'rejected')) assert.equal(r.reason.code, DUPLICATE_VALUE);
  assert.equal(await new Parse.Query('Repository').equalTo('url', raced).count(master), 1);

  await row('UserRepository', { repository: first, displayName: 'Also mine' }).save(null, b.options);
  assertRefused(await refusedChange(b, first, { url: 'https://github.com/elsewhere/x' }), OPERATION_FORBIDDEN);
  assertRefused(await refusal(first.destroy(a.options)), OPERATION_FORBIDDEN);
  for (const bad of ['', undefined]) {
    assertRefused(await refusal(row('Repository', { url: bad }).save(null, a.options)), VALIDATION_ERROR, /needs a url/);
  }
});

test('a user finds only the users, repositories and entries it shares a repository or a review with', async () => {
  const { a, b, c } = await trio();
  const [reviewer, sender] = await Promise.all([newUser('Rita'), newUser('Sam')]);
  const shared = await newRepository(a);
  const reviewed = await newRepository(reviewer);
  const elsewhere = await newRepository(c);
  const entry = (who, repository) => row('UserRepository', { repository, displayName: 'R' }).save(null, who.options);
  await entry(a, shared);
  await entry(b, shared);
  await entry(c, elsewhere);
  await entry(reviewer, reviewed);
  // The reviewer shares no repository with A but takes part in A's review; the sender
  // notifies A about a review of its own in which A takes part.
  const { review } = await createReview(reviewer, { chosen: [[a, 'reviewer']], repo: reviewed });
  const { review: sendersReview } = await createReview(sender, { chosen: [[a, 'observer']] });
  await row('Notification', { targetUser: pointerTo(a.user), review: sendersReview, message: 'm', type: 'reviewCreated' })
    .save(null, sender.options);

  const found = async (className, who, query = (q) => q) =>
    (await query(new Parse.Query(className)).limit(1000).find(who.options)).map((r) => r.id).sort();
  const bot = await tutorialBot();
  const users = await found(Parse.User, a);
  assert.deepEqual(users, [a, b, reviewer, sender].map((u) => u.user.id).concat(bot.id).sort());
  assert.deepEqual(await found(Parse.User, c), [c.user.id, bot.id].sort());
  assert.equal(await new Parse.Query(Parse.User).count(c.options), 2);
  assertRefused(await refusal(new Parse.Query(Parse.User).get(a.user.id, c.options)), OBJECT_NOT_FOUND);

  assert.deepEqual(await found('Repository', a), [shared.id, reviewed.id, sendersReview.get('repo').id].sort());
  assert.deepEqual(await found('Repository', c), [elsewhere.id]);
  // The lookup by exact url, made before adding a repository, still finds it.
  assert.deepEqual(await found('Repository', c, (q) => q.equalTo('url', shared.get('url'))), [shared.id]);
  assert.deepEqual(await found('Repository', c, (q) => q.startsWith('url', 'https://github.com/')), [elsewhere.id]);

  const entries = await new Parse.Query('UserRepository').include('user').find(a.options);
  assert.deepEqual(entries.map((r) => r.get('user').id).sort(), [a.user.id, b.user.id].sort());
  assert.deepEqual(await found('UserRepository', c, (q) => q.equalTo('repository', shared)), []);

  // What the screens include keeps working: participants' names, senders, the reviewer list.
  const participants = await new Parse.Query('ReviewUser').equalTo('review', review).include('user').find(a.options);
  assert.deepEqual(participants.map((p) => p.get('user').get('displayName')).sort(), ['Ada', 'Rita']);
  const [note] = await new Parse.Query('Notification').equalTo('targetUser', pointerTo(a.user))
    .include(['creator', 'review', 'review.repo']).find(a.options);
  assert.equal(note.get('creator').get('displayName'), 'Sam');
  assert.ok(note.get('review').get('repo').get('url'));
  const candidates = await new Parse.Query('UserRepository').equalTo('repository', shared)
    .notEqualTo('user', pointerTo(a.user)).include('user').find(a.options);
  assert.deepEqual(candidates.map((r) => r.get('user').get('displayName')), ['Bob']);
});
