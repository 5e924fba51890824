// What a signed-in user may find of the other users and of the repositories. A user reads its
// own rows and those of the people it works with: the users who share a repository with it,
// the participants of its reviews and the senders of its notifications (so that names and
// avatars show), and the tutorial bot. A Repository row is read by the users who have it or
// review it, and by anyone who names its exact url (the lookup made before adding it).
//
// The narrowing runs before every find, get and count, also those made for included pointers,
// and is added to the query's own constraints.
'use strict';

const { master, pointerId } = require('./rules');

const manyRows = 10000;

async function ids(className, constraints, column) {
  const query = new Parse.Query(className).limit(manyRows).select(column);
  constraints(query);
  const rows = await query.find(master);
  return rows.map((r) => pointerId(r.get(column))).filter(Boolean);
}

const pointers = (className, list) => list.map((id) => ({ __type: 'Pointer', className, objectId: id }));
const unique = (list) => [...new Set(list)];

async function myRepositories(me) {
  return unique(await ids('UserRepository', (q) => q.equalTo('user', me), 'repository'));
}

async function myReviews(me) {
  const [joined, created] = await Promise.all([
    ids('ReviewUser', (q) => q.equalTo('user', me), 'review'),
    new Parse.Query('Review').equalTo('user', me).limit(manyRows).select('objectId').find(master)
      .then((rows) => rows.map((r) => r.id)),
  ]);
  return unique([...joined, ...created]);
}

let tutorialBotId;
async function botId() {
  const email = (process.env.KORVALEN_TUTORIAL_BOT_EMAIL || '').toLowerCase();
  if (!email) return null;
  if (!tutorialBotId) {
    const bot = await new Parse.Query(Parse.User).equalTo('username', email).first(master);
    tutorialBotId = bot ? bot.id : null;
  }
  return tutorialBotId;
}

// The look-ups that do not depend on each other run together: this narrowing runs before every
// find of users, also for each included pointer, so its round trips add up on every list.
async function visibleUsers(me) {
  const [repositoryIds, reviewIds, bot] = await Promise.all([myRepositories(me), myReviews(me), botId()]);
  const repositories = pointers('Repository', repositoryIds);
  const reviews = pointers('Review', reviewIds);
  const found = await Promise.all([
    repositories.length ? ids('UserRepository', (q) => q.containedIn('repository', repositories), 'user') : [],
    reviews.length ? ids('ReviewUser', (q) => q.containedIn('review', reviews), 'user') : [],
    reviews.length ? ids('Review', (q) => q.containedIn('objectId', reviewIds), 'user') : [],
    ids('Notification', (q) => q.equalTo('targetUser', me), 'creator'),
    ids('Notification', (q) => q.equalTo('creator', me), 'targetUser'),
  ]);
  return unique([me.id, ...found.flat(), ...(bot ? [bot] : [])]);
}

async function visibleRepositories(me) {
  const [repositoryIds, reviews] = await Promise.all([myRepositories(me), myReviews(me)]);
  const reviewed = reviews.length ? await ids('Review', (q) => q.containedIn('objectId', reviews), 'repo') : [];
  return unique([...repositoryIds, ...reviewed]);
}

function narrow(query, constraint) {
  const where = query._where || {};
  query._where = Object.keys(where).length ? { $and: [where, constraint] } : constraint;
}

const signedInClient = (request) => !request.master && request.user;

Parse.Cloud.beforeFind(Parse.User, async (request) => {
  const { query } = request;
  // Addresses are stored lower-cased, so a lookup by address is made in that case.
  for (const column of ['username', 'email']) {
    if (typeof query._where?.[column] === 'string') query._where[column] = query._where[column].toLowerCase();
  }
  if (!signedInClient(request)) return;
  narrow(query, { objectId: { $in: await visibleUsers(request.user) } });
});

Parse.Cloud.beforeFind('UserRepository', async (request) => {
  if (!signedInClient(request)) return;
  const me = request.user;
  narrow(request.query, {
    $or: [
      { user: me.toPointer() },
      { repository: { $in: pointers('Repository', await myRepositories(me)) } },
    ],
  });
});

Parse.Cloud.beforeFind('Repository', async (request) => {
  if (!signedInClient(request)) return;
  // Whoever knows a repository's canonical url may find its row: that is how a second user
  // adds a repository someone else added first.
  if (typeof request.query._where?.url === 'string') return;
  narrow(request.query, { objectId: { $in: await visibleRepositories(request.user) } });
});
