// Access rules of the review records: Review, ReviewUser, ReviewAgent, ReviewCommit and
// ReviewAnnotation.
//
// Every row of a review is readable and writable through its ACL by the review's role (one
// role per review, whose members are the users of its ReviewUser rows) and by the review's
// creator, so nobody else can read it, find it or receive it over LiveQuery. The role follows
// the ReviewUser rows as they are created and deleted. The creator is in every ACL directly
// because its own ReviewUser row is saved after the review, and deleting a review removes
// that row before the review itself.
//
// Which write a participant may make is decided here: the workflow's transition tables and
// who may take each step.
'use strict';

const {
  master, refuse, forbid, notFound, pointerId, sameAcl, changedColumns, checkEnumColumns, requireSignedIn,
} = require('./rules');
const { forgetCachedRoles } = require('../live_query_roles');
const { columnProblem } = require('../limits');

const reviewTransitions = {
  draft: ['reviewing', 'abandoned'],
  reviewing: ['approved', 'reworking', 'abandoned'],
  reworking: ['reviewing', 'approved', 'abandoned'],
  approved: [],
  abandoned: [],
};

const reviewerTransitions = {
  pending: ['inProgress'],
  inProgress: ['approved', 'changesRequested'],
  approved: ['pending'],
  changesRequested: ['pending'],
  observing: [],
};

const agentTransitions = {
  pending: ['running'],
  running: ['completed', 'failed'],
  completed: ['pending'],
  failed: ['pending'],
};

// Columns of a review that describe it rather than its progress; only its creator changes them.
// Whether a review is a tutorial is fixed when it is made: the bot answers only there.
const creatorColumns = ['title', 'pullNumber', 'stagedTreeHash', 'reworkCommitSha', 'tutorialStep'];

const childClasses = ['ReviewAgent', 'ReviewAnnotation', 'ReviewCommit', 'ReviewUser'];

const stateOf = (review) => review.get('state') || 'draft';
const statusOf = (participant) => participant.get('status') || 'pending';
const roleOf = (participant) => participant.get('role') || 'observer';
const agentStatusOf = (run) => run.get('status') || 'pending';

function roleName(reviewId) {
  return `review_${reviewId}`;
}

function reviewAcl(reviewId, creatorId) {
  const acl = new Parse.ACL();
  if (reviewId) {
    acl.setRoleReadAccess(roleName(reviewId), true);
    acl.setRoleWriteAccess(roleName(reviewId), true);
  }
  if (creatorId) {
    acl.setReadAccess(creatorId, true);
    acl.setWriteAccess(creatorId, true);
  }
  return acl;
}

async function loadReview(pointer) {
  const id = pointerId(pointer);
  if (!id) return null;
  try {
    return await new Parse.Query('Review').get(id, master);
  } catch (err) {
    if (err.code === Parse.Error.OBJECT_NOT_FOUND) return null;
    throw err;
  }
}

// What the requesting user is in a review: its own ReviewUser row and role, and whether it may
// steer the review (its author, an owner or its creator).
async function standing(review, user) {
  const row = await new Parse.Query('ReviewUser').equalTo('review', review).equalTo('user', user).first(master);
  const role = row ? roleOf(row) : null;
  const isCreator = pointerId(review.get('user')) === user.id;
  return {
    row, role, isCreator,
    isMember: Boolean(row) || isCreator,
    isManager: isCreator || role === 'author' || role === 'owner',
  };
}

async function findRole(reviewId) {
  return new Parse.Query(Parse.Role).equalTo('name', roleName(reviewId)).first(master);
}

async function reviewRole(reviewId) {
  const found = await findRole(reviewId);
  if (found) return found;
  try {
    return await new Parse.Role(roleName(reviewId), new Parse.ACL()).save(null, master);
  } catch (err) {
    // Two participants added at once: the other request made it.
    if (err.code !== Parse.Error.DUPLICATE_VALUE) throw err;
    return findRole(reviewId);
  }
}

// A review's id is only known once it is saved, so its own row is handed to its role then.
async function shareReview(review) {
  await reviewRole(review.id);
  const acl = review.getACL();
  if (acl && acl.getRoleReadAccess(roleName(review.id))) return;
  const row = Parse.Object.extend('Review').createWithoutData(review.id);
  row.setACL(reviewAcl(review.id, pointerId(review.get('user'))));
  await row.save(null, master);
}

async function setMembership(reviewId, userId, member) {
  const role = member ? await reviewRole(reviewId) : await findRole(reviewId);
  if (!role) return;
  const users = role.getUsers();
  const user = Parse.User.createWithoutData(userId);
  if (member) users.add(user);
  else users.remove(user);
  await role.save(null, master);
  await forgetCachedRoles(userId);
}

function keepAcl(object, original) {
  if (!sameAcl(object.getACL(), original.getACL())) {
    throw forbid('The access of review rows is kept by the server');
  }
}

function checkTransition(table, what, from, to) {
  if (!(table[from] || []).includes(to)) throw refuse(`${what} cannot go from ${from} to ${to}`);
}

let tutorialBot = null;

// The tutorial bot is the backend user named by the server's setting (seeded at start).
async function tutorialBotId() {
  const email = process.env.KORVALEN_TUTORIAL_BOT_EMAIL;
  if (!email) return null;
  if (!tutorialBot) tutorialBot = await new Parse.Query(Parse.User).equalTo('username', email).first(master);
  return tutorialBot ? tutorialBot.id : null;
}

// The tutorial answers a user's annotation in the bot's name, with the user's own session,
// on the user's own tutorial review, in which nobody but the user and the bot takes part.
async function isTutorialBotReply(review, me, authorId) {
  if (review.get('tutorial') !== true || !me.isCreator) return false;
  const botId = await tutorialBotId();
  if (!botId || authorId !== botId) return false;
  const rows = await new Parse.Query('ReviewUser').equalTo('review', review).limit(10).find(master);
  const people = new Set(rows.map((r) => pointerId(r.get('user'))));
  const creatorId = pointerId(review.get('user'));
  return people.has(botId) && [...people].every((id) => id === botId || id === creatorId);
}

// The review's rating as the rules compute it: the mean of every rating its participants and
// agent runs hold, or none.
async function computedRating(review) {
  const ratings = [];
  for (const className of ['ReviewUser', 'ReviewAgent']) {
    const rows = await new Parse.Query(className).equalTo('review', review).exists('rating').limit(10000).find(master);
    for (const row of rows) if (Number.isFinite(row.get('rating'))) ratings.push(row.get('rating'));
  }
  return ratings.length ? ratings.reduce((a, b) => a + b, 0) / ratings.length : null;
}

// Submitting rework puts the reviewers, owners and agent runs back to pending in the same save
// that moves the review back to reviewing, so a stale copy cannot reset them later.
async function resetForNewRound(review) {
  const participants = await new Parse.Query('ReviewUser').equalTo('review', review)
    .containedIn('role', ['reviewer', 'owner']).notEqualTo('status', 'pending').limit(10000).find(master);
  const runs = await new Parse.Query('ReviewAgent').equalTo('review', review)
    .exists('status').notEqualTo('status', 'pending').limit(10000).find(master);
  for (const row of [...participants, ...runs]) row.set('status', 'pending');
  await Parse.Object.saveAll([...participants, ...runs], master);
}

function checkSizes(object) {
  const problem = columnProblem(object);
  if (problem) throw refuse(problem);
}

// --- Review ---

Parse.Cloud.beforeSave('Review', async (request) => {
  const { object, original, user } = request;
  requireSignedIn(request, 'A review');
  checkEnumColumns(object);
  checkSizes(object);

  if (!object.id) {
    if (!request.master) {
      const given = pointerId(object.get('user'));
      if (given && given !== user.id) throw forbid('A review is created as the signed-in user, not as another user');
      object.set('user', user);
      const state = stateOf(object);
      if (state !== 'draft' && !(state === 'reviewing' && object.get('tutorial') === true)) {
        throw refuse('A new review starts as a draft (a tutorial review may start in reviewing)');
      }
      if (object.get('rating') !== undefined && object.get('rating') !== null) {
        throw refuse('A new review has no rating yet');
      }
    }
    object.setACL(reviewAcl(null, pointerId(object.get('user'))));
    return;
  }

  if (request.master) return;
  if (!original) throw notFound();
  const me = await standing(original, user);
  if (!me.isMember) throw notFound();
  keepAcl(object, original);
  // Writing the state the review already has comes from a stale copy (no step of the workflow
  // stays in its state); taken as a step, it would start a new round.
  if (object.dirtyKeys().includes('state') && stateOf(object) === stateOf(original)) {
    throw refuse(`The review is already ${stateOf(original)}`);
  }

  for (const column of changedColumns(object, original)) {
    if (column === 'state') {
      const from = stateOf(original);
      const to = stateOf(object);
      checkTransition(reviewTransitions, 'A review', from, to);
      // A reviewer's request for changes also sends the review back to rework.
      const reviewerAsksRework = from === 'reviewing' && to === 'reworking' && me.row &&
        statusOf(me.row) === 'changesRequested';
      if (!me.isManager && !reviewerAsksRework) {
        throw forbid(`Only the review's author, owner or creator may move it from ${from} to ${to}`);
      }
    } else if (column === 'rating') {
      // Any participant asks for the mean after rating; the server computes it from the rows.
      const rating = await computedRating(original);
      if (rating === null) object.unset('rating');
      else object.set('rating', rating);
    } else if (column === 'tutorial') {
      throw refuse('Whether a review is a tutorial is set when it is made');
    } else if (creatorColumns.includes(column)) {
      if (!me.isCreator) throw forbid(`Only the review's creator may change its ${column}`);
    } else {
      throw refuse(`A review's ${column} cannot be changed`);
    }
  }
});

Parse.Cloud.afterSave('Review', async (request) => {
  const { object, original } = request;
  if (original) {
    if (stateOf(original) === 'reworking' && stateOf(object) === 'reviewing') {
      try {
        await resetForNewRound(object);
      } catch (err) {
        console.error(`korvalen-backend: could not start a new round of review ${object.id}: ${err.message}`);
      }
    }
    return;
  }
  try {
    await shareReview(request.object);
  } catch (err) {
    // The first participant's save tries again.
    console.error(`korvalen-backend: could not share review ${request.object.id}: ${err.message}`);
  }
});

Parse.Cloud.beforeDelete('Review', (request) => {
  if (request.master) return;
  if (pointerId(request.object.get('user')) !== request.user.id) {
    throw forbid('Only the review\'s creator may delete it');
  }
});

// Rows the client has not deleted first go with the review, and so does its role.
Parse.Cloud.afterDelete('Review', async (request) => {
  const review = request.object;
  try {
    for (const className of childClasses) {
      for (;;) {
        const rows = await new Parse.Query(className).equalTo('review', review).limit(500).find(master);
        if (!rows.length) break;
        await Parse.Object.destroyAll(rows, master);
      }
    }
    const role = await findRole(review.id);
    if (role) await role.destroy(master);
  } catch (err) {
    console.error(`korvalen-backend: could not remove the rows of review ${review.id}: ${err.message}`);
  }
});

// --- Rows of a review ---

function reviewRows(className, rules) {
  Parse.Cloud.beforeSave(className, async (request) => {
    const { object, original, user } = request;
    requireSignedIn(request, `A ${className} row`);
    checkEnumColumns(object);
    checkSizes(object);

    if (!object.id) {
      if (!pointerId(object.get('review'))) throw refuse(`A ${className} row needs a review`);
      const review = await loadReview(object.get('review'));
      if (!review) throw notFound('Review not found.');
      if (!request.master) {
        const me = await standing(review, user);
        if (!me.isMember) throw notFound('Review not found.');
        await rules.create({ object, review, me, user });
      }
      const acl = reviewAcl(review.id, pointerId(review.get('user')));
      // The user's application learns of its part in a review from this row's live events:
      // the row is readable by that user directly (the role loses the user while the row's
      // delete is still being told), and the user is in the review's role before the row is
      // saved, so the review can be read as soon as the row's event comes.
      if (className === 'ReviewUser' && pointerId(object.get('user'))) {
        acl.setReadAccess(pointerId(object.get('user')), true);
        await setMembership(review.id, pointerId(object.get('user')), true);
      }
      object.setACL(acl);
      return;
    }

    if (request.master) return;
    if (!original) throw notFound();
    const review = await loadReview(original.get('review'));
    if (!review) throw notFound();
    const me = await standing(review, user);
    if (!me.isMember) throw notFound();
    keepAcl(object, original);
    const changed = changedColumns(object, original);
    if (changed.includes('review')) throw refuse(`The review of a ${className} row cannot be changed`);
    rules.update({ object, original, review, me, user, changed });
  });

  Parse.Cloud.beforeDelete(className, async (request) => {
    if (request.master) return;
    const review = await loadReview(request.object.get('review'));
    // A row whose review is gone may be removed by whoever still sees it.
    if (!review) return;
    const me = await standing(review, request.user);
    if (!me.isMember) throw notFound();
    rules.remove({ object: request.object, review, me, user: request.user });
  });
}

function onlyCreatorRemoves(what) {
  return ({ me }) => {
    if (!me.isCreator) throw forbid(`Only the review's creator may delete its ${what}`);
  };
}

reviewRows('ReviewUser', {
  async create({ object, review, me }) {
    const userId = pointerId(object.get('user'));
    if (!userId) throw refuse('A participant needs a user');
    if (!me.isCreator && me.role !== 'owner') throw forbid('Only the review\'s creator or owner may add participants');
    if (!['pending', 'observing'].includes(statusOf(object))) throw refuse('A new participant starts as pending or observing');
    if (object.get('rating') !== undefined && object.get('rating') !== null) {
      throw refuse('A new participant has no rating yet');
    }
    const repoId = pointerId(object.get('repo'));
    if (repoId && repoId !== pointerId(review.get('repo'))) {
      throw refuse('A participant\'s repo must be the review\'s repository');
    }
    const twice = await new Parse.Query('ReviewUser')
      .equalTo('review', review).equalTo('user', Parse.User.createWithoutData(userId)).first(master);
    if (twice) throw new Parse.Error(Parse.Error.DUPLICATE_VALUE, 'This user already takes part in the review');
  },

  update({ object, original, review, me, user, changed }) {
    const own = pointerId(original.get('user')) === user.id;
    for (const column of changed) {
      if (column === 'status') {
        const from = statusOf(original);
        const to = statusOf(object);
        if (from === to) continue;
        if (own && (reviewerTransitions[from] || []).includes(to)) continue;
        // The resets of a new round are made by the server with the review's own save.
        if (!own) throw forbid('Only the participant may change their own status');
        checkTransition(reviewerTransitions, 'A participant\'s status', from, to);
      } else if (column === 'rating') {
        if (!own) throw forbid('Only the participant may change their own rating');
        const rating = object.get('rating');
        if (rating === undefined || rating === null) continue;
        if (!Number.isInteger(rating) || rating < 0 || rating > 5) throw refuse('A rating is a whole number from 0 to 5');
        if (statusOf(object) !== 'approved') throw refuse('A rating is given with an approval');
      } else {
        throw refuse(`A participant's ${column} cannot be changed`);
      }
    }
  },

  remove: onlyCreatorRemoves('participants'),
});

Parse.Cloud.afterSave('ReviewUser', async (request) => {
  if (request.original) return;
  const reviewId = pointerId(request.object.get('review'));
  const userId = pointerId(request.object.get('user'));
  const review = await loadReview(request.object.get('review'));
  if (!review || !userId) return;
  try {
    await shareReview(review);
    await setMembership(reviewId, userId, true);
  } catch (err) {
    console.error(`korvalen-backend: could not add user ${userId} to review ${reviewId}: ${err.message}`);
  }
});

Parse.Cloud.afterDelete('ReviewUser', async (request) => {
  const reviewId = pointerId(request.object.get('review'));
  const userId = pointerId(request.object.get('user'));
  if (!reviewId || !userId) return;
  try {
    await setMembership(reviewId, userId, false);
  } catch (err) {
    console.error(`korvalen-backend: could not remove user ${userId} from review ${reviewId}: ${err.message}`);
  }
});

reviewRows('ReviewAgent', {
  async create({ object, me }) {
    if (!pointerId(object.get('agent'))) throw refuse('An agent run needs an agent');
    if (!me.isManager) throw forbid('Only the review\'s author, owner or creator may add agents');
    if (agentStatusOf(object) !== 'pending') throw refuse('A new agent run starts as pending');
    if (object.get('rating') !== undefined && object.get('rating') !== null) {
      throw refuse('A new agent run has no rating yet');
    }
  },

  update({ object, original, me, changed }) {
    for (const column of changed) {
      if (!['status', 'rating', 'heartbeatAt'].includes(column)) {
        throw refuse(`An agent run's ${column} cannot be changed`);
      }
      if (!me.isManager) throw forbid('Only the review\'s author, owner or creator may run its agents');
      if (column === 'status') {
        const from = agentStatusOf(original);
        const to = agentStatusOf(object);
        // Restarting and submitting rework put a run back to pending from any status.
        if (from !== to && to !== 'pending') checkTransition(agentTransitions, 'An agent run', from, to);
        // Starting is the run's first sign of life.
        if (from !== to && to === 'running') object.set('heartbeatAt', new Date());
      } else if (column === 'heartbeatAt') {
        // Every client compares against the server's clock, not the runner's own.
        object.set('heartbeatAt', new Date());
      } else {
        const rating = object.get('rating');
        if (rating !== undefined && rating !== null && !Number.isInteger(rating)) {
          throw refuse('An agent run\'s rating must be a whole number');
        }
        // The model is asked for 0 to 5 and may answer anything; the review's mean stays in range.
        if (Number.isInteger(rating)) object.set('rating', Math.min(5, Math.max(0, rating)));
      }
    }
  },

  remove: onlyCreatorRemoves('agent runs'),
});

reviewRows('ReviewCommit', {
  // Any participant: opening a pull-request review first stores its commits.
  create() {},

  update({ changed }) {
    if (changed.length) throw refuse('A review commit cannot be changed');
  },

  remove: onlyCreatorRemoves('commits'),
});

reviewRows('ReviewAnnotation', {
  async create({ object, review, me, user }) {
    const authorId = pointerId(object.get('user'));
    const agentId = pointerId(object.get('agent'));
    if (authorId && agentId) throw refuse('An annotation is written by a user or by an agent, not both');
    if (agentId) {
      // Agent runs write their findings with the session of the participant who runs them,
      // for an agent of this review whose run is going on.
      if (!me.isManager) throw forbid('Only the review\'s author, owner or creator may post an agent\'s findings');
      const run = await new Parse.Query('ReviewAgent').equalTo('review', review)
        .equalTo('agent', Parse.Object.extend('Agent').createWithoutData(agentId)).equalTo('status', 'running').first(master);
      if (!run) throw forbid('An agent posts findings only while its run in this review is going on');
      return;
    }
    if (!authorId || authorId === user.id) {
      object.set('user', user);
      return;
    }
    if (await isTutorialBotReply(review, me, authorId)) return;
    throw forbid('An annotation can only be posted as yourself');
  },

  update({ original, user, changed }) {
    for (const column of changed) {
      if (['user', 'agent'].includes(column)) throw refuse(`An annotation's ${column} cannot be changed`);
    }
    if (changed.length && pointerId(original.get('user')) !== user.id) {
      throw forbid('Only its author may change an annotation');
    }
  },

  remove({ object, me, user }) {
    // The creator clears every annotation when deleting the review.
    if (pointerId(object.get('user')) !== user.id && !me.isCreator) {
      throw forbid('Only its author may delete an annotation');
    }
  },
});
