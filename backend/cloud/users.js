// Rules of the backend users: the sizes of their texts, addresses kept lower-cased, and a
// sign-out that ends the session's live events at once.
'use strict';

const { refuse, changedColumns } = require('./rules');
const { columnProblem } = require('../limits');
const { forgetSession } = require('../live_query_roles');

Parse.Cloud.beforeSave(Parse.User, (request) => {
  const { object, original } = request;
  const problem = columnProblem(object);
  if (problem) throw refuse(problem);
  for (const column of ['username', 'email']) {
    const value = object.get(column);
    if (typeof value === 'string' && object.dirty(column) && value !== value.toLowerCase()) {
      object.set(column, value.toLowerCase());
    }
  }
  // The address is the account's name: given at sign-up, kept lower-cased by the server, and
  // changed by nobody else (another's unverified address, or no address at all).
  if (!request.master && original) {
    const changed = changedColumns(object, original).filter((column) => ['username', 'email'].includes(column));
    if (changed.length) throw refuse('The email address and user name of an account cannot be changed');
  }
});

Parse.Cloud.afterLogout(async (request) => {
  try {
    await forgetSession(request.object.get('sessionToken'));
  } catch (err) {
    console.error(`korvalen-backend: could not end the live events of a signed-out session: ${err.message}`);
  }
});
