// Notifications: anyone signed in may notify another user, but only as themselves, and a
// notification is seen by its target (who marks it read or deletes it) and its sender only.
'use strict';

const { enums } = require('../schema');

function refuse(message) {
  return new Parse.Error(Parse.Error.VALIDATION_ERROR, message);
}

function notificationAcl(target, creator) {
  const acl = new Parse.ACL();
  acl.setReadAccess(target.id, true);
  acl.setWriteAccess(target.id, true);
  if (creator && creator.id) acl.setReadAccess(creator.id, true);
  return acl;
}

function pointerId(value) {
  return value && value.id ? value.id : null;
}

function sameAcl(a, b) {
  return JSON.stringify(a ? a.toJSON() : null) === JSON.stringify(b ? b.toJSON() : null);
}

Parse.Cloud.beforeSave('Notification', (request) => {
  const { object, original, master, user } = request;
  if (!master && !user) {
    throw new Parse.Error(Parse.Error.SESSION_MISSING, 'A notification needs a signed-in sender');
  }
  const type = object.get('type');
  if (type !== undefined && type !== null && !enums.NotificationType.includes(type)) {
    throw refuse(`Unknown notification type "${type}"`);
  }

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
