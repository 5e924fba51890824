// Notifications: anyone signed in may notify another user, but only as themselves, and a
// notification is seen by its target (who marks it read or deletes it) and its sender only.
'use strict';

const { refuse, pointerId, sameAcl, checkEnumColumns, requireSignedIn } = require('./rules');

function notificationAcl(target, creator) {
  const acl = new Parse.ACL();
  acl.setReadAccess(target.id, true);
  acl.setWriteAccess(target.id, true);
  if (creator && creator.id) acl.setReadAccess(creator.id, true);
  return acl;
}

Parse.Cloud.beforeSave('Notification', (request) => {
  const { object, original, master, user } = request;
  requireSignedIn(request, 'A notification');
  checkEnumColumns(object);

  if (!original) {
    // The sender is whoever sends it; a creator given by the client is not trusted.
    if (!master) object.set('creator', user);
    if (!pointerId(object.get('targetUser'))) throw refuse('A notification needs a target user');
    object.setACL(notificationAcl(object.get('targetUser'), object.get('creator')));
    return;
  }

  if (master) return;
  if (pointerId(object.get('targetUser')) !== pointerId(original.get('targetUser'))) {
    throw refuse('The target of a notification cannot be changed');
  }
  if (pointerId(object.get('creator')) !== pointerId(original.get('creator'))) {
    throw refuse('The sender of a notification cannot be changed');
  }
  if (!sameAcl(object.getACL(), original.getACL())) {
    throw refuse('The access of a notification cannot be changed');
  }
});
