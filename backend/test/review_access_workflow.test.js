'use strict';

// Who may move a review, its participants and its agent runs through their states, and who
// writes and deletes annotations, each with the user's own session as the application does.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const {
  Parse, master, pointerTo, refusal, trio, row, addParticipant, createReview, annotate, refusedChange,
  change, assertRefused, newRepository, agents, tutorialBot, rowCount, reviewClasses,
} = require('./review_fixture');
const { newUser } = require('./backend');

const { OBJECT_NOT_FOUND, OPERATION_FORBIDDEN, VALIDATION_ERROR } = Parse.Error;

async function setState(review, state) {
  const copy = await new Parse.Query('Review').get(review.id, master);
  copy.set('state', state);
  await copy.save(null, master);
}

async function setStatus(object, status) {
  const copy = await new Parse.Query(object.className).get(object.id, master);
  copy.set('status', status);
  await copy.save(null, master);
}

test('the review moves along its table, by its author, owner or creator', async () => {
  const { a, b } = await trio();
  const owner = await newUser('Olga');
  const made = await createReview(a, { chosen: [[b, 'reviewer'], [owner, 'owner']] });
  const [bRow] = made.participants;
  const cases = [
    // [actor, from, to, expected refusal (none = allowed)]
    ['b', 'draft', 'reviewing', OPERATION_FORBIDDEN],
    ['b', 'draft', 'abandoned', OPERATION_FORBIDDEN],
    ['a', 'draft', 'reviewing'],
    ['owner', 'draft', 'abandoned'],
    ['a', 'draft', 'approved', VALIDATION_ERROR],
    ['b', 'reviewing', 'approved', OPERATION_FORBIDDEN],
    ['b', 'reviewing', 'abandoned', OPERATION_FORBIDDEN],
    ['b', 'reviewing', 'reworking', OPERATION_FORBIDDEN],
    ['owner', 'reviewing', 'reworking'],
    ['a', 'reviewing', 'draft', VALIDATION_ERROR],
    ['b', 'reworking', 'reviewing', OPERATION_FORBIDDEN],
    ['b', 'reworking', 'approved', OPERATION_FORBIDDEN],
    ['a', 'reworking', 'reviewing'],
    ['owner', 'reworking', 'approved'],
    ['a', 'approved', 'reviewing', VALIDATION_ERROR],
    ['a', 'abandoned', 'draft', VALIDATION_ERROR],
  ];
  const actors = { a, b, owner };
  for (const [who, from, to, refused] of cases) {
    await setState(made.review, from);
    const label = `${who}: ${from} -> ${to}`;
    if (refused) {
      const err = await refusedChange(actors[who], made.review, { state: to });
      assert.equal(err.code, refused, `${label}: ${err.message}`);
      assert.equal((await new Parse.Query('Review').get(made.review.id, master)).get('state'), from, label);
    } else {
      await change(actors[who], made.review, { state: to });
      assert.equal((await new Parse.Query('Review').get(made.review.id, master)).get('state'), to, label);
    }
  }
  await setState(made.review, 'reviewing');
  assertRefused(await refusedChange(b, made.review, { state: 'approved' }), OPERATION_FORBIDDEN,
    /^Only the review's author, owner or creator may move it from reviewing to approved$/);
  await setState(made.review, 'approved');
  assertRefused(await refusedChange(a, made.review, { state: 'reviewing' }), VALIDATION_ERROR,
    /^A review cannot go from approved to reviewing$/);

  // A reviewer who requests changes sends the review to rework itself.
  await setState(made.review, 'reviewing');
  await setStatus(bRow, 'inProgress');
  await change(b, bRow, { status: 'changesRequested' });
  await change(b, made.review, { state: 'reworking' });

  // The review's own columns: only its creator renames it; nobody moves it to another repository.
  assertRefused(await refusedChange(owner, made.review, { title: 'Owner title' }), OPERATION_FORBIDDEN, /creator/);
  await change(a, made.review, { title: 'New title', stagedTreeHash: 'tree' });
  assertRefused(await refusedChange(a, made.review, { repo: await newRepository(a) }), VALIDATION_ERROR,
    /repo cannot be changed/);
  assertRefused(await refusedChange(a, made.review, { user: pointerTo(b.user) }), VALIDATION_ERROR,
    /user cannot be changed/);
  // Whether it is a tutorial is fixed at creation, for everyone.
  for (const tutorial of [true, false]) {
    assertRefused(await refusedChange(a, made.review, { tutorial }), VALIDATION_ERROR, /set when it is made/);
  }
});

test('the review\'s rating is the mean of its ratings, whatever a participant writes', async () => {
  const { a, b } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 1 });
  const [bRow] = made.participants;
  const [run] = made.runs;
  await change(a, made.review, { state: 'reviewing' });
  const stored = async () => (await new Parse.Query('Review').get(made.review.id, master)).get('rating');

  // No ratings yet: whatever is written, the review has none.
  await change(b, made.review, { rating: 3 });
  assert.equal(await stored(), undefined);
  await change(b, bRow, { status: 'inProgress' });
  await change(b, bRow, { status: 'approved', rating: 4 });
  await change(a, run, { status: 'running' });
  await change(a, run, { status: 'completed', rating: 5 });
  for (const [who, written] of [[b, -1e300], [b, 1e300], [a, 0], [a, 4.5], [b, null]]) {
    await change(who, made.review, { rating: written });
    assert.equal(await stored(), 4.5, `written ${written}`);
  }
  assertRefused(await refusal(row('Review', { repo: made.repository, title: 'T', state: 'draft', rating: 5 })
    .save(null, a.options)), VALIDATION_ERROR, /no rating yet/);
});

test('a participant moves its own row along the table and rates with its approval', async () => {
  const { a, b } = await trio();
  const observer = await newUser('Obi');
  const made = await createReview(a, { chosen: [[b, 'reviewer'], [observer, 'observer']] });
  const [bRow, observerRow] = made.participants;
  await change(a, made.review, { state: 'reviewing' });

  assertRefused(await refusedChange(b, bRow, { status: 'approved' }), VALIDATION_ERROR,
    /^A participant's status cannot go from pending to approved$/);
  await change(b, bRow, { status: 'inProgress' });
  assertRefused(await refusedChange(b, bRow, { rating: 4 }), VALIDATION_ERROR, /given with an approval/);
  assertRefused(await refusedChange(b, bRow, { status: 'approved', rating: 7 }), VALIDATION_ERROR, /0 to 5/);
  assertRefused(await refusedChange(b, bRow, { status: 'approved', rating: 2.5 }), VALIDATION_ERROR, /0 to 5/);
  await change(b, bRow, { status: 'approved', rating: 0 });
  const stored = await new Parse.Query('ReviewUser').get(bRow.id, master);
  assert.equal(stored.get('status'), 'approved');
  assert.equal(stored.get('rating'), 0);
  await change(b, bRow, { status: 'pending' });

  // Nobody changes someone else's row, a row's role, or an observer's status.
  assertRefused(await refusedChange(b, made.own, { status: 'pending' }), OPERATION_FORBIDDEN,
    /^Only the participant may change their own status$/);
  assertRefused(await refusedChange(b, made.own, { rating: 5 }), OPERATION_FORBIDDEN, /own rating/);
  assertRefused(await refusedChange(b, made.own, { role: 'observer' }), VALIDATION_ERROR, /role cannot be changed/);
  assertRefused(await refusedChange(b, bRow, { role: 'owner' }), VALIDATION_ERROR, /role cannot be changed/);
  assertRefused(await refusedChange(b, bRow, { user: pointerTo(observer.user) }), VALIDATION_ERROR);
  assertRefused(await refusedChange(a, bRow, { status: 'inProgress' }), OPERATION_FORBIDDEN);
  assertRefused(await refusedChange(observer, observerRow, { status: 'inProgress' }), VALIDATION_ERROR,
    /from observing to inProgress/);
  const unchanged = await new Parse.Query('ReviewUser').get(made.own.id, master);
  assert.deepEqual([unchanged.get('role'), unchanged.get('status')], ['author', 'observing']);
});

test('submitting rework puts reviewers, owners and agent runs back to pending, nothing else', async () => {
  const { a, b } = await trio();
  const [owner, observer] = await Promise.all([newUser('Olga'), newUser('Obi')]);
  const made = await createReview(a, { chosen: [[b, 'reviewer'], [owner, 'owner'], [observer, 'observer']], agentCount: 2 });
  const [bRow, ownerRow, observerRow] = made.participants;
  await setState(made.review, 'reworking');
  await setStatus(bRow, 'changesRequested');
  await setStatus(ownerRow, 'inProgress');
  await setStatus(made.runs[0], 'completed');
  await setStatus(made.runs[1], 'running');

  // Before the review is back to reviewing the author cannot reset anybody.
  assertRefused(await refusedChange(a, bRow, { status: 'pending' }), OPERATION_FORBIDDEN);

  // As the application's submitRework with the author's session: the review's own save resets
  // the others, so the application's resets after it change nothing.
  const stale = await new Parse.Query('Review').get(made.review.id, a.options);
  await change(a, made.review, { state: 'reviewing' });
  for (const participant of [bRow, ownerRow, ...made.runs]) {
    assert.equal((await new Parse.Query(participant.className).get(participant.id, master)).get('status'), 'pending');
  }
  for (const participant of [bRow, ownerRow]) await change(a, participant, { status: 'pending' });
  for (const run of made.runs) await change(a, run, { status: 'pending' });

  // The reviewer approves the new round; the author's stale copy submits the rework again and
  // resets nobody.
  await change(b, bRow, { status: 'inProgress' });
  await change(b, bRow, { status: 'approved', rating: 4 });
  stale.set('state', 'reviewing');
  assertRefused(await refusal(stale.save(null, a.options)), VALIDATION_ERROR, /^The review is already reviewing$/);
  assertRefused(await refusedChange(a, bRow, { status: 'pending' }), OPERATION_FORBIDDEN);
  assert.equal((await new Parse.Query('ReviewUser').get(bRow.id, master)).get('status'), 'approved');
  // An observer is left alone, and a reset means pending only.
  assertRefused(await refusedChange(a, observerRow, { status: 'pending' }), OPERATION_FORBIDDEN);
  assertRefused(await refusedChange(a, bRow, { status: 'inProgress' }), OPERATION_FORBIDDEN);
  // A reviewer resets nobody.
  await setStatus(ownerRow, 'inProgress');
  assertRefused(await refusedChange(b, ownerRow, { status: 'pending' }), OPERATION_FORBIDDEN);
});

test('a running agent run shows its runner is alive in the server\'s clock', async () => {
  const { a, b } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 1 });
  const [run] = made.runs;
  await change(a, made.review, { state: 'reviewing' });
  const stamp = async () => (await new Parse.Query('ReviewAgent').get(run.id, master)).get('heartbeatAt');

  const before = Date.now();
  await change(a, run, { status: 'running' });
  const started = await stamp();
  assert.ok(started instanceof Date && started.getTime() >= before - 1000, 'starting stamps the run');
  // A client clock far in the past is not taken: the server writes its own.
  await change(a, run, { heartbeatAt: new Date('2001-01-01T00:00:00Z') });
  assert.ok((await stamp()).getTime() >= started.getTime());
  assertRefused(await refusedChange(b, run, { heartbeatAt: new Date() }), OPERATION_FORBIDDEN,
    /^Only the review's author, owner or creator may run its agents$/);
});

test('agent runs are run by the review\'s author, owner or creator', async () => {
  const { a, b, c } = await trio();
  const owner = await newUser('Olga');
  const made = await createReview(a, { chosen: [[b, 'reviewer'], [owner, 'owner']], agentCount: 1 });
  const [run] = made.runs;
  await change(a, made.review, { state: 'reviewing' });

  assertRefused(await refusedChange(b, run, { status: 'running' }), OPERATION_FORBIDDEN,
    /^Only the review's author, owner or creator may run its agents$/);
  await change(owner, run, { status: 'running' });
  assertRefused(await refusedChange(owner, run, { status: 'pending', rating: 3.5 }), VALIDATION_ERROR, /whole number/);
  // A failed run is restarted (pending, rating cleared), then runs to completion.
  await change(owner, run, { status: 'failed' });
  await change(owner, run, { status: 'pending', rating: null });
  await change(a, run, { status: 'running' });

  // While the run goes on, those who run agents save its findings; they have no user.
  const found = row('ReviewAnnotation', { review: made.review, agent: run.get('agent'), body: 'Null check', type: 'defect', filePath: 'a.c', lineNumber: 3, hash: 'h' });
  await found.save(null, owner.options);
  await row('ReviewAnnotation', { review: made.review, agent: run.get('agent'), body: 'Summary', type: 'comment' }).save(null, a.options);
  assert.equal((await new Parse.Query('ReviewAnnotation').get(found.id, master)).get('user'), undefined);
  assertRefused(await refusal(row('ReviewAnnotation', { review: made.review, agent: run.get('agent'), user: pointerTo(b.user), body: 'x' })
    .save(null, b.options)), VALIDATION_ERROR, /not both/);

  // The model's rating is kept within 0 to 5; only a whole number is asked for.
  await change(a, run, { rating: 7 });
  assert.equal((await new Parse.Query('ReviewAgent').get(run.id, master)).get('rating'), 5);
  await change(a, run, { status: 'completed', rating: 3 });
  assertRefused(await refusedChange(a, run, { status: 'running' }), VALIDATION_ERROR,
    /^An agent run cannot go from completed to running$/);
  const [otherAgent] = (await agents(a)).filter((x) => x.id !== run.get('agent').id);
  assertRefused(await refusedChange(a, run, { agent: otherAgent }), VALIDATION_ERROR, /agent cannot be changed/);

  // New runs: by those who run agents, starting pending.
  assertRefused(await refusal(row('ReviewAgent', { review: made.review, agent: otherAgent }).save(null, b.options)),
    OPERATION_FORBIDDEN, /may add agents/);
  assertRefused(await refusal(row('ReviewAgent', { review: made.review, agent: otherAgent, status: 'completed' })
    .save(null, a.options)), VALIDATION_ERROR, /starts as pending/);

  // Only the creator removes an agent's finding (with the review).
  assertRefused(await refusal(found.destroy(owner.options)), OPERATION_FORBIDDEN);
  await found.destroy(a.options);
});

test('an agent\'s findings come only from those who run it, while its run in the review goes on', async () => {
  const { a, b, c } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']], agentCount: 1 });
  const [run] = made.runs;
  const agent = run.get('agent');
  const [stranger] = (await agents(a)).filter((x) => x.id !== agent.id);
  const disabled = await new Parse.Query('Agent').equalTo('enabled', false).first(master);
  await change(a, made.review, { state: 'reviewing' });
  await change(a, run, { status: 'running' });
  const cases = [
    ['a reviewer', b, agent, OPERATION_FORBIDDEN, /author, owner or creator/],
    ['an outsider', c, agent, OBJECT_NOT_FOUND],
    ['an agent without a run in the review', a, stranger, OPERATION_FORBIDDEN, /while its run/],
    ['a disabled agent without a run', a, disabled, OPERATION_FORBIDDEN, /while its run/],
    ['an agent that does not exist', a, Parse.Object.extend('Agent').createWithoutData('nOsUcHaGeNt'), OPERATION_FORBIDDEN, /while its run/],
  ];
  for (const [name, actor, who, code, message] of cases) {
    const err = await refusal(row('ReviewAnnotation', { review: made.review, agent: who, body: name }).save(null, actor.options));
    assert.equal(err.code, code, `${name}: ${err.message}`);
    if (message) assert.match(err.message, message, name);
  }
  for (const status of ['completed', 'pending']) {
    await change(a, run, { status });
    assertRefused(await refusal(row('ReviewAnnotation', { review: made.review, agent, body: 'late' }).save(null, a.options)),
      OPERATION_FORBIDDEN, /while its run/);
  }
  assert.equal(await new Parse.Query('ReviewAnnotation').equalTo('review', made.review).count(master), 0);
});

test('annotations are posted as oneself and changed or deleted by their author', async () => {
  const { a, b } = await trio();
  const owner = await newUser('Olga');
  const made = await createReview(a, { chosen: [[b, 'reviewer'], [owner, 'owner']] });

  for (const [actor, as] of [[b, a], [b, owner], [a, b]]) {
    assertRefused(await refusal(annotate(actor, made.review, { user: pointerTo(as.user) })), OPERATION_FORBIDDEN,
      /^An annotation can only be posted as yourself$/);
  }
  const unnamed = await row('ReviewAnnotation', { review: made.review, body: 'no user given', type: 'comment' })
    .save(null, b.options);
  assert.equal((await new Parse.Query('ReviewAnnotation').get(unnamed.id, master)).get('user').id, b.user.id);
  const bNote = await annotate(b, made.review, { type: 'defect', filePath: 'src/x.c', lineNumber: 12, hash: 'h' });
  const aNote = await annotate(a, made.review);

  assertRefused(await refusedChange(a, bNote, { body: 'Edited by A' }), OPERATION_FORBIDDEN, /Only its author may change/);
  assertRefused(await refusedChange(b, bNote, { user: pointerTo(a.user) }), VALIDATION_ERROR, /user cannot be changed/);
  await change(b, bNote, { body: 'Edited by B' });

  for (const [actor, note] of [[b, aNote], [owner, bNote]]) {
    assertRefused(await refusal(note.destroy(actor.options)), OPERATION_FORBIDDEN, /^Only its author may delete an annotation$/);
  }
  await bNote.destroy(b.options);
  // The creator clears the others' annotations when deleting the review.
  await unnamed.destroy(a.options);
  await aNote.destroy(a.options);
  assert.equal(await rowCount('ReviewAnnotation', made.review), 0);
});

test('enumeration columns take only their value names', async () => {
  const { a } = await trio();
  const made = await createReview(a, { agentCount: 1 });
  const cases = [
    ['Review', made.review, 'state', 'Draft', 'draft, reviewing, reworking, approved, abandoned'],
    ['ReviewUser', made.own, 'status', 'done', 'pending, inProgress, approved, changesRequested, observing'],
    ['ReviewUser', made.own, 'role', 'admin', 'author, owner, reviewer, observer'],
    ['ReviewAgent', made.runs[0], 'status', 'RUNNING', 'pending, running, completed, failed'],
    ['ReviewAnnotation', null, 'type', 'note', 'comment, defect'],
    ['Review', made.review, 'state', 3, 'draft, reviewing'],
  ];
  for (const [className, object, column, value, names] of cases) {
    const err = object
      ? await refusedChange(a, object, { [column]: value })
      : await refusal(annotate(a, made.review, { [column]: value }));
    assertRefused(err, VALIDATION_ERROR);
    assert.equal(err.message.startsWith(`${className}.${column} must be one of ${names}`), true, err.message);
  }
  assertRefused(await refusal(row('Review', { repo: made.repository, state: 'reviewed' }).save(null, a.options)),
    VALIDATION_ERROR, /Review.state must be one of/);
  // Server-side rows too.
  const agent = row('Agent', { name: `Unlisted ${made.review.id}`, model: 'm', vendor: 'openai', enabled: false });
  assertRefused(await refusal(agent.save(null, master)), VALIDATION_ERROR, /Agent.vendor must be one of unknown, anthropic, xai/);
});

test('a new review starts as a draft; only a tutorial review starts in reviewing', async () => {
  const { a } = await trio();
  const repo = await newRepository(a);
  for (const state of ['reviewing', 'approved']) {
    assertRefused(await refusal(row('Review', { repo, state }).save(null, a.options)), VALIDATION_ERROR, /starts as a draft/);
  }
  assertRefused(await refusal(row('Review', { repo, state: 'approved', tutorial: true }).save(null, a.options)),
    VALIDATION_ERROR, /starts as a draft/);
  const staged = await row('Review', { repo }).save(null, a.options);
  assert.equal((await new Parse.Query('Review').get(staged.id, master)).get('state'), undefined, 'absent reads draft');
});

test('the tutorial writes its review, the bot\'s answer and the steps with the user\'s session', async () => {
  const { a, b } = await trio();
  // As the tutorial: the bot is found by its user name with the user's session.
  const botEmail = (await tutorialBot()).get('username');
  const bot = await new Parse.Query(Parse.User).equalTo('username', botEmail).first(a.options);
  assert.ok(bot);
  const repo = await newRepository(a);
  const review = await row('Review', {
    user: pointerTo(a.user), repo, title: 'Tutorial', state: 'reviewing', tutorial: true, tutorialStep: 0,
    reworkCommitSha: 'r'.repeat(40),
  }).save(null, a.options);
  await addParticipant(a, review, bot, 'author', 'observing');
  const own = await addParticipant(a, review, a.user, 'reviewer', 'pending');
  await row('ReviewCommit', { review, hash: 'i'.repeat(40) }).save(null, a.options);

  await change(a, own, { status: 'inProgress' });
  const asked = await annotate(a, review, { filePath: 'src/main.c', lineNumber: 7, hash: 'i'.repeat(40) });
  const reply = await row('ReviewAnnotation', {
    review, user: bot, body: 'Good catch!', type: 'comment', filePath: 'src/main.c', lineNumber: 7, hash: 'i'.repeat(40),
  }).save(null, a.options);
  assert.equal((await new Parse.Query('ReviewAnnotation').include('user').get(reply.id, a.options)).get('user').id, bot.id);

  // Requesting changes: the review goes to rework, gets the rework commit, and is submitted again.
  await change(a, own, { status: 'changesRequested' });
  await change(a, review, { state: 'reworking' });
  await row('ReviewCommit', { review, hash: 'r'.repeat(40) }).save(null, a.options);
  await change(a, review, { state: 'reviewing' });
  await change(a, own, { status: 'pending' });
  await change(a, own, { status: 'inProgress' });
  await change(a, own, { status: 'approved', rating: 5 });
  await change(a, review, { rating: 5 });
  await change(a, review, { state: 'approved' });

  // Nobody else answers in the bot's name, nor the user on a review that is not a tutorial.
  const plain = await createReview(a, { chosen: [[b, 'reviewer']] });
  await addParticipant(a, plain.review, bot, 'author');
  assertRefused(await refusal(annotate(a, plain.review, { user: bot })), OPERATION_FORBIDDEN, /as yourself/);
  const bTutorial = await row('Review', { repo, state: 'reviewing', tutorial: true }).save(null, b.options);
  await addParticipant(b, bTutorial, bot, 'author');
  await addParticipant(b, bTutorial, a.user, 'reviewer');
  assertRefused(await refusal(annotate(a, bTutorial, { user: bot })), OPERATION_FORBIDDEN, /as yourself/);
  assertRefused(await refusal(annotate(a, review, { user: pointerTo(b.user) })), OPERATION_FORBIDDEN, /as yourself/);
  // Nor on the user's own tutorial review once a third person takes part, nor after the
  // tutorial flag was set later on an ordinary review.
  const crowded = await row('Review', { repo, state: 'reviewing', tutorial: true }).save(null, a.options);
  for (const [who, role] of [[bot, 'author'], [a.user, 'reviewer'], [b.user, 'reviewer']]) {
    await addParticipant(a, crowded, who, role);
  }
  assertRefused(await refusal(annotate(a, crowded, { user: bot })), OPERATION_FORBIDDEN, /as yourself/);
  const ordinary = await createReview(a);
  await addParticipant(a, ordinary.review, bot, 'reviewer');
  assertRefused(await refusedChange(a, ordinary.review, { tutorial: true }), VALIDATION_ERROR);
  assertRefused(await refusal(annotate(a, ordinary.review, { user: bot })), OPERATION_FORBIDDEN, /as yourself/);

  // Cleaning up a finished tutorial deletes it with all its rows, the bot's answer included.
  const rows = {};
  for (const className of ['ReviewAgent', 'ReviewAnnotation', 'ReviewCommit', 'ReviewUser']) {
    rows[className] = await new Parse.Query(className).equalTo('review', review).find(a.options);
    for (const object of rows[className]) await object.destroy(a.options);
  }
  assert.equal(rows.ReviewAnnotation.length, 2);
  assert.ok(rows.ReviewAnnotation.some((r) => r.id === asked.id));
  await review.destroy(a.options);
  for (const className of reviewClasses) assert.equal(await rowCount(className, review), 0, className);
});
