// Test fixture: reviews written the way the application writes them, each save with the
// acting user's own session.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { after } = require('node:test');
const { Parse, settings, master, newUser, pointerTo, refusal, uniqueEmail } = require('./backend');

const reviewClasses = ['Review', 'ReviewUser', 'ReviewAgent', 'ReviewCommit', 'ReviewAnnotation'];
const childClasses = reviewClasses.slice(1);

// A (the creator), B (chosen as reviewer) and C (an outsider), each signed in.
async function trio() {
  const [a, b, c] = await Promise.all([newUser('Ada'), newUser('Bob'), newUser('Cy')]);
  return { a, b, c };
}

async function newRepository(actor) {
  return new Parse.Object('Repository').save({ url: `https://github.com/korvalen/${uniqueEmail()}` }, actor.options);
}

// Enabled agents of this process's own, made on first use and removed at its end: other suites
// on the same backend make and remove agents of theirs meanwhile, which must never be picked here.
const agentPrefix = `node-suite-${process.pid}-${crypto.randomBytes(4).toString('hex')}`;
let ownAgents;
after(async () => {
  if (ownAgents) await Parse.Object.destroyAll(await ownAgents, master);
});

async function agents(actor) {
  ownAgents = ownAgents || Promise.all(['a', 'b', 'c'].map((suffix) => row('Agent', {
    name: `${agentPrefix}-${suffix}`, model: 'm', vendor: 'anthropic', enabled: true,
  }).save(null, master)));
  await ownAgents;
  return new Parse.Query('Agent').startsWith('name', agentPrefix).equalTo('enabled', true).ascending('name')
    .find(actor.options);
}

function row(className, columns) {
  const object = new Parse.Object(className);
  object.set(columns);
  return object;
}

async function addParticipant(actor, review, user, role, status) {
  const observing = role === 'observer' || role === 'author';
  return row('ReviewUser', {
    user: pointerTo(user), review, repo: review.get('repo'), role, status: status || (observing ? 'observing' : 'pending'),
  }).save(null, actor.options);
}

// As the application's createReview: the review, the creator's row, the chosen users' rows,
// the agent runs and the commits, in that order.
async function createReview(creator, { chosen = [], agentCount = 0, hashes = [], isAuthor = true, repo } = {}) {
  const repository = repo || await newRepository(creator);
  const review = await row('Review', {
    user: pointerTo(creator.user), repo: repository, title: 'Fix the parser', state: 'draft',
  }).save(null, creator.options);
  const own = await addParticipant(creator, review, creator.user, isAuthor ? 'author' : 'owner');
  const participants = [];
  for (const [who, role] of chosen) participants.push(await addParticipant(creator, review, who.user, role));
  const runs = [];
  for (const agent of (await agents(creator)).slice(0, agentCount)) {
    runs.push(await row('ReviewAgent', { agent, review }).save(null, creator.options));
  }
  const commits = [];
  for (const hash of hashes) commits.push(await row('ReviewCommit', { hash, review }).save(null, creator.options));
  return { repository, review, own, participants, runs, commits };
}

async function annotate(actor, review, columns = {}) {
  return row('ReviewAnnotation', {
    review, user: pointerTo(actor.user), body: 'Looks off', type: 'comment', ...columns,
  }).save(null, actor.options);
}

// The rows of one review that a user can find, by class.
async function visibleRows(actor, review) {
  const found = {};
  for (const className of reviewClasses) {
    const query = new Parse.Query(className);
    if (className === 'Review') query.equalTo('objectId', review.id);
    else query.equalTo('review', review);
    found[className] = (await query.find(actor.options)).map((r) => r.id);
  }
  return found;
}

async function rowCount(className, review) {
  const query = new Parse.Query(className);
  if (className === 'Review') query.equalTo('objectId', review.id);
  else query.equalTo('review', review);
  return query.count(master);
}

// A fresh copy through the actor's own session, so a refused save leaves the test's objects alone.
async function copyOf(actor, object) {
  return new Parse.Query(object.className).get(object.id, actor.options);
}

// Saves the columns on the actor's copy of the row; resolves with the server's refusal.
async function refusedChange(actor, object, columns) {
  const copy = await copyOf(actor, object);
  copy.set(columns);
  return refusal(copy.save(null, actor.options));
}

async function change(actor, object, columns) {
  const copy = await copyOf(actor, object);
  copy.set(columns);
  return copy.save(null, actor.options);
}

function assertRefused(err, code, message) {
  assert.equal(err.code, code, `${err.code}: ${err.message}`);
  if (message) assert.match(err.message, message);
}

async function tutorialBot() {
  const email = settings.KORVALEN_TUTORIAL_BOT_EMAIL;
  assert.ok(email, 'the backend names a tutorial bot');
  const bot = await new Parse.Query(Parse.User).equalTo('username', email).first(master);
  assert.ok(bot, 'the tutorial bot user exists');
  return bot;
}

module.exports = {
  Parse, master, pointerTo, refusal, reviewClasses, childClasses, trio, newRepository, agents, row,
  addParticipant, createReview, annotate, visibleRows, rowCount, copyOf, refusedChange, change, assertRefused,
  tutorialBot,
};
