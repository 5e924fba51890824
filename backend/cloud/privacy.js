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
  const joined = await ids('ReviewUser', (q) => q.equalTo('user', me), 'review');
  const created = (await new Parse.Query('Review').equalTo('user', me).limit(manyRows).select('objectId').find(master))
    .map((r) => r.id);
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

async function visibleUsers(me) {
  const repositories = pointers('Repository', await myRepositories(me));
  const reviews = pointers('Review', await myReviews(me));
  const found = [me.id];
  if (repositories.length) found.push(...await ids('UserRepository', (q) => q.containedIn('repository', repositories), 'user'));
  if (reviews.length) {
    found.push(...await ids('ReviewUser', (q) => q.containedIn('review', reviews), 'user'));
    found.push(...await ids('Review', (q) => q.containedIn('objectId', reviews.map((r) => r.objectId)), 'user'));
  }
  found.push(...await ids('Notification', (q) => q.equalTo('targetUser', me), 'creator'));
  found.push(...await ids('Notification', (q) => q.equalTo('creator', me), 'targetUser'));
  const bot = await botId();
  if (bot) found.push(bot);
  return unique(found);
}

async function visibleRepositories(me) {
  const reviews = await myReviews(me);
  const reviewed = reviews.length ? await ids('Review', (q) => q.containedIn('objectId', reviews), 'repo') : [];
  return unique([...(await myRepositories(me)), ...reviewed]);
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
