// Access rules of the repository rows. A Repository row is shared by everyone who works with the
// repository: one per canonical URL (a unique index backs the check below when two clients
// race) and never changed by a client (class-level permissions). A UserRepository row is its
// user's own: users who share the repository see it (so they can pick the user as a reviewer)
// without its local path and account name (protected fields in schema.js). Who reads which
// rows is narrowed further in privacy.js.
'use strict';

const { master, refuse, forbid, notFound, pointerId, sameAcl, changedColumns, requireSignedIn } = require('./rules');
const { columnProblem } = require('../limits');

function checkSizes(object) {
  const problem = columnProblem(object);
  if (problem) throw refuse(problem);
}

const duplicateUrlMessage = 'A repository with this url already exists';

Parse.Cloud.beforeSave('Repository', async (request) => {
  const { object } = request;
  requireSignedIn(request, 'A repository');
  const url = object.get('url');
  if (typeof url !== 'string' || url === '') throw refuse('A repository needs a url');
  checkSizes(object);
  if (!object.id || object.dirty('url')) {
    const existing = await new Parse.Query('Repository').equalTo('url', url).first(master);
    if (existing && existing.id !== object.id) throw new Parse.Error(Parse.Error.DUPLICATE_VALUE, duplicateUrlMessage);
  }
  if (!object.id) {
    const acl = new Parse.ACL();
    acl.setPublicReadAccess(true);
    object.setACL(acl);
  }
});

Parse.Cloud.beforeSave('UserRepository', (request) => {
  const { object, original, user } = request;
  requireSignedIn(request, 'A repository entry');
  checkSizes(object);

  if (!object.id) {
    if (!request.master) {
      const given = pointerId(object.get('user'));
      if (given && given !== user.id) throw forbid('A repository entry can only be made for yourself');
      object.set('user', user);
    }
    if (!pointerId(object.get('repository'))) throw refuse('A repository entry needs a repository');
    const acl = new Parse.ACL();
    acl.setPublicReadAccess(true);
    const ownerId = pointerId(object.get('user'));
    if (ownerId) acl.setWriteAccess(ownerId, true);
    object.setACL(acl);
    return;
  }

  if (request.master) return;
  // Only the owner can write the row (its ACL); nobody else gets this far with a stored row.
  if (!original) throw notFound();
  if (!sameAcl(object.getACL(), original.getACL())) throw forbid('The access of a repository entry is kept by the server');
  const changed = changedColumns(object, original);
  if (changed.includes('user')) throw refuse('The user of a repository entry cannot be changed');
});
