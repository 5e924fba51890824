// Notifications: a participant of a review may notify another participant of it, but only as
// themselves, and a notification is seen by its target (who marks it read or deletes it) and
// its sender only.
'use strict';

const { master, refuse, forbid, pointerId, sameAcl, checkEnumColumns, requireSignedIn } = require('./rules');
const { columnProblem } = require('../limits');

// Takes part in the review: has a participant row in it or created it.
async function takesPart(review, userId) {
  if (pointerId(review.get('user')) === userId) return true;
  const row = await new Parse.Query('ReviewUser').equalTo('review', review)
    .equalTo('user', Parse.User.createWithoutData(userId)).first(master);
  return Boolean(row);
}

async function checkParticipants(object, senderId) {
  const reviewId = pointerId(object.get('review'));
  if (!reviewId) throw refuse('A notification is about a review');
  const review = await new Parse.Query('Review').get(reviewId, master).catch(() => null);
  if (!review || !(await takesPart(review, senderId))) {
    throw new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, 'Review not found.');
  }
  if (!(await takesPart(review, pointerId(object.get('targetUser'))))) {
    throw forbid('A notification goes only to a participant of its review');
  }
}

function notificationAcl(target, creator) {
  const acl = new Parse.ACL();
  acl.setReadAccess(target.id, true);
  acl.setWriteAccess(target.id, true);
  if (creator && creator.id) acl.setReadAccess(creator.id, true);
  return acl;
}

Parse.Cloud.beforeSave('Notification', async (request) => {
  const { object, original, master: isMaster, user } = request;
  requireSignedIn(request, 'A notification');
  checkEnumColumns(object);
  const problem = columnProblem(object);
  if (problem) throw refuse(problem);

  if (!original) {
    // The sender is whoever sends it; a creator given by the client is not trusted.
    if (!isMaster) object.set('creator', user);
    if (!pointerId(object.get('targetUser'))) throw refuse('A notification needs a target user');
    if (!isMaster) await checkParticipants(object, user.id);
    object.setACL(notificationAcl(object.get('targetUser'), object.get('creator')));
    return;
  }

  if (isMaster) return;
  if (pointerId(object.get('targetUser')) !== pointerId(original.get('targetUser'))) {
    throw refuse('The target of a notification cannot be changed');
  }
  if (pointerId(object.get('creator')) !== pointerId(original.get('creator'))) {
    throw refuse('The sender of a notification cannot be changed');
  }
  if (!sameAcl(object.getACL(), original.getACL())) {
    throw refuse('The access of a notification cannot be changed');
  }
  if (pointerId(object.get('review')) !== pointerId(original.get('review'))) {
    throw refuse('The review of a notification cannot be changed');
  }
});
