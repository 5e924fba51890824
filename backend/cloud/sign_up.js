// Cloud function "signUp": makes an account without signing it in. Accounts are made here
// only (clients cannot create _User rows), so the rules below hold for every account.
'use strict';

const { passwordProblem, emailProblem, displayNameProblem } = require('../account_rules');
const { parameterProblem } = require('../limits');

function refuse(message) {
  return new Parse.Error(Parse.Error.VALIDATION_ERROR, message);
}

Parse.Cloud.define('signUp', async (request) => {
  const { email: givenEmail, password, displayName } = request.params;
  // parse-server logs the parameters of a failing call: the password goes before anything can fail.
  if ('password' in request.params) request.params.password = '(hidden)';
  for (const [name, value] of Object.entries({ email: givenEmail, password, displayName })) {
    if (typeof value !== 'string') throw refuse(`The parameter "${name}" must be a text`);
  }
  const sizeProblem = parameterProblem('signUp', { email: givenEmail, password, displayName });
  if (sizeProblem) throw refuse(sizeProblem);
  const problem = displayNameProblem(displayName) || emailProblem(givenEmail) || passwordProblem(password);
  if (problem) throw refuse(problem);
  // One account per address whatever its case: addresses are kept lower-cased.
  const email = givenEmail.toLowerCase();

  const user = new Parse.User();
  user.set({ username: email, email, password, displayName });
  // Any signed-in user may read the account (reviewer names); the server adds the owner's
  // own read and write access, so only the owner may change it.
  const acl = new Parse.ACL();
  acl.setPublicReadAccess(true);
  user.setACL(acl);
  try {
    await user.save(null, { useMasterKey: true });
  } catch (err) {
    // The user name is the address, and the user typed an address.
    if (err instanceof Parse.Error && [Parse.Error.USERNAME_TAKEN, Parse.Error.EMAIL_TAKEN].includes(err.code)) {
      throw new Parse.Error(err.code, 'An account already exists for this email address.');
    }
    // The server's other refusals (an invalid address) reach the user as they are.
    if (err instanceof Parse.Error && err.code !== Parse.Error.INTERNAL_SERVER_ERROR) throw err;
    console.error(`korvalen-backend: signUp failed: ${err && err.message ? err.message : err}`);
    throw new Parse.Error(Parse.Error.INTERNAL_SERVER_ERROR, 'Failed to create account.');
  }
  // Creating a user opens a session; the new user signs in separately, so end it.
  try {
    const sessions = await new Parse.Query(Parse.Session).equalTo('user', user).find({ useMasterKey: true });
    await Parse.Object.destroyAll(sessions, { useMasterKey: true });
  } catch (err) {
    console.error(`korvalen-backend: could not end the sign-up session of ${user.id}: ${err.message}`);
  }
  return {};
});
