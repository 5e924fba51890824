// Unique indexes the access rules rely on when two clients write at once. The schema
// declarations of parse-server cannot ask for unique indexes, so they are made through the
// storage adapter, as parse-server does for user names.
'use strict';

const uniqueColumns = [
  // One Repository row per canonical URL.
  { className: 'Repository', fields: ['url'] },
  // A user takes part in a review once: the review's role follows these rows.
  { className: 'ReviewUser', fields: ['review', 'user'] },
  // A commit stands once in a review, also when two participants first open a pull-request
  // review at the same time and both store its commits.
  { className: 'ReviewCommit', fields: ['review', 'hash'] },
];

async function ensureUniqueIndexes(adapter) {
  for (const { className, fields } of uniqueColumns) {
    try {
      await adapter.ensureUniqueness(className, { fields: {} }, [...fields]);
    } catch (err) {
      throw new Error(`cannot make ${className}.${fields.join(' + ')} unique (${err.message}); ` +
        'remove the duplicate rows first');
    }
  }
}

module.exports = { ensureUniqueIndexes };
