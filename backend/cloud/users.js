// Rules of the backend users: the sizes of their texts, addresses kept lower-cased, and a
// sign-out that ends the session's live events at once.
'use strict';

const { refuse } = require('./rules');
const { columnProblem } = require('../limits');
const { forgetSession } = require('../live_query_roles');

Parse.Cloud.beforeSave(Parse.User, (request) => {
  const { object } = request;
  const problem = columnProblem(object);
  if (problem) throw refuse(problem);
  for (const column of ['username', 'email']) {
    const value = object.get(column);
    if (typeof value === 'string' && object.dirty(column) && value !== value.toLowerCase()) {
      object.set(column, value.toLowerCase());
    }
  }
});

Parse.Cloud.afterLogout(async (request) => {
  try {
    await forgetSession(request.object.get('sessionToken'));
  } catch (err) {
    console.error(`korvalen-backend: could not end the live events of a signed-out session: ${err.message}`);
  }
});
