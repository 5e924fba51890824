'use strict';

// A commit stands once in a review, however many participants store it at the same time.

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { Parse, master, trio, row, createReview } = require('./review_fixture');

const hash = '0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c';

test('a review keeps each commit hash once; another review may hold the same hash', async () => {
  const { a, b } = await trio();
  const made = await createReview(a, { chosen: [[b, 'reviewer']] });

  // Both participants open the pull-request review at once and store its commits.
  const both = await Promise.allSettled([a, b].map((actor) =>
    row('ReviewCommit', { review: made.review, hash }).save(null, actor.options)));
  assert.equal(both.filter((r) => r.status === 'fulfilled').length, 1);
  assert.equal(both.find((r) => r.status === 'rejected').reason.code, Parse.Error.DUPLICATE_VALUE);

  const other = await createReview(a, { repo: made.repository });
  await row('ReviewCommit', { review: other.review, hash }).save(null, a.options);
  const stored = await new Parse.Query('ReviewCommit').equalTo('hash', hash)
    .containedIn('review', [made.review, other.review]).find(master);
  assert.equal(stored.length, 2);
});
