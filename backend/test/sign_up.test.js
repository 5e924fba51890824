'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test } = require('node:test');
const {
  Parse, settings, master, strongPassword, uniqueEmail, newUser, refusal, withDatabase, rest,
} = require('./backend');

const signUp = (params) => Parse.Cloud.run('signUp', params);

test('signUp makes an account that can sign in, without opening a session', async () => {
  const email = uniqueEmail();
  const result = await signUp({ email, password: strongPassword, displayName: 'Ada' });
  assert.equal(JSON.stringify(result).includes('sessionToken'), false);
  assert.deepEqual(result, {});

  const created = await new Parse.Query(Parse.User).equalTo('email', email).first(master);
  assert.ok(created, 'the account exists');
  assert.equal(created.get('username'), email);
  assert.equal(created.get('displayName'), 'Ada');
  const sessions = await new Parse.Query(Parse.Session).equalTo('user', created).find(master);
  assert.equal(sessions.length, 0, 'no session is left open for the new account');

  const user = await Parse.User.logIn(email, strongPassword);
  assert.equal(user.id, created.id);
  assert.ok(user.getSessionToken());
});

test('addresses are kept lower-cased; sign-in takes any case, also for accounts stored before in another case', async () => {
  const email = uniqueEmail().replace('test-', 'Mixed.Case-');
  await signUp({ email, password: strongPassword, displayName: 'Case' });
  for (const typed of [email, email.toLowerCase(), email.toUpperCase()]) {
    const user = await Parse.User.logIn(typed, strongPassword);
    assert.equal(user.get('username'), email.toLowerCase(), typed);
    assert.equal(user.get('email'), email.toLowerCase(), typed);
  }
  const taken = await refusal(Parse.Cloud.run('signUp', { email: email.toUpperCase(), password: strongPassword, displayName: 'Again' }));
  assert.equal(taken.code, Parse.Error.USERNAME_TAKEN);

  // An account made before addresses were lower-cased still signs in and resets its password.
  const legacy = uniqueEmail().replace('test-', 'Old.Style-');
  await signUp({ email: legacy, password: strongPassword, displayName: 'Old' });
  const stored = await new Parse.Query(Parse.User).equalTo('username', legacy.toLowerCase()).first(master);
  await withDatabase((db) => db.query('update "_User" set username = $1, email = $1 where "objectId" = $2', [legacy, stored.id]));
  assert.equal((await Parse.User.logIn(legacy.toUpperCase(), strongPassword)).id, stored.id);
  assert.equal((await Parse.User.logIn(legacy, strongPassword)).id, stored.id);
  assert.equal((await new Parse.Query(Parse.User).get(stored.id, master)).get('username'), legacy.toLowerCase());
});

const refusedSignUps = [
  ['seven characters', { password: 'Abcde12' }, 'Password must be at least 8 characters'],
  ['no upper-case letter', { password: 'abcdefg1' }, 'Password must contain at least one uppercase letter'],
  ['no lower-case letter', { password: 'ABCDEFG1' }, 'Password must contain at least one lowercase letter'],
  ['no digit', { password: 'Abcdefgh' }, 'Password must contain at least one digit'],
  ['non-ASCII letters only', { password: 'ÄÖÜäöüß1' }, 'Password must contain at least one uppercase letter'],
  ['no "@"', { email: 'ada.example.com' }, 'Please enter a valid email address'],
  ['no dotted domain', { email: 'ada@localhost' }, 'Please enter a valid email address'],
  ['surrounding spaces', { email: ' ada@example.com ' }, 'Please enter a valid email address'],
  ['empty address', { email: '' }, 'Please enter a valid email address'],
  ['empty display name', { displayName: '' }, 'Please enter a display name'],
  ['e-mail not a text', { email: 42 }, 'The parameter "email" must be a text'],
  ['password not a text', { password: ['Abcdefg1'] }, 'The parameter "password" must be a text'],
  ['display name missing', { displayName: undefined }, 'The parameter "displayName" must be a text'],
  ['display name null', { displayName: null }, 'The parameter "displayName" must be a text'],
];

for (const [name, change, message] of refusedSignUps) {
  test(`signUp refuses: ${name}`, async () => {
    const params = { email: uniqueEmail(), password: strongPassword, displayName: 'Refused', ...change };
    const err = await refusal(signUp(params));
    assert.equal(err.code, Parse.Error.VALIDATION_ERROR);
    assert.equal(err.message, message);
    if (typeof params.email === 'string') {
      const made = await new Parse.Query(Parse.User).equalTo('email', params.email).first(master);
      assert.equal(made, undefined, 'no account is made');
    }
  });
}

test('signUp refuses an address that is taken, saying so of the address', async () => {
  const { email } = await newUser();
  const err = await refusal(signUp({ email, password: 'Another1pass', displayName: 'Second' }));
  assert.equal(err.code, Parse.Error.USERNAME_TAKEN);
  assert.equal(err.message, 'An account already exists for this email address.');
  await Parse.User.logIn(email, strongPassword); // the first account keeps its password
});

test('accounts cannot be made past signUp', async () => {
  const user = new Parse.User();
  user.set({ username: uniqueEmail(), password: 'weak', displayName: 'Direct' });
  const err = await refusal(user.signUp());
  assert.equal(err.code, Parse.Error.OPERATION_FORBIDDEN);
});

test('a password changed later still has to pass the rules', async () => {
  const { user, options } = await newUser();
  user.setPassword('weak');
  const err = await refusal(user.save(null, options));
  assert.equal(err.code, Parse.Error.VALIDATION_ERROR);
  assert.match(err.message, /^Password must be at least 8 characters and contain/);
});

// The mails to an address in the mail log, whose lines are written before the request that
// sent them is answered.
function mailsTo(email, subject) {
  return fs.readFileSync(settings.KORVALEN_MAIL_LOG, 'utf8')
    .split('\n').filter(Boolean).map((line) => JSON.parse(line))
    .filter((mail) => mail.to === email && mail.subject === subject);
}

test('a password-reset request writes one mail to the mail log', async () => {
  const { email } = await newUser();
  await Parse.User.requestPasswordReset(email);
  const mails = mailsTo(email, 'Password Reset for Korvalen');
  assert.equal(mails.length, 1);
  assert.match(mails[0].text, new RegExp(`${settings.KORVALEN_SERVER_URL}/apps/.*token=`));
});

test('signing up mails a link that verifies the address; signing in does not wait for it', async () => {
  const { user, email } = await newUser();
  assert.notEqual((await new Parse.Query(Parse.User).get(user.id, master)).get('emailVerified'), true);
  const mails = mailsTo(email, 'Please verify your e-mail for Korvalen');
  assert.equal(mails.length, 1);
  const link = /https?:\/\/\S+verify_email\S+/.exec(mails[0].text)?.[0];
  assert.ok(link, mails[0].text);
  assert.equal((await fetch(link)).status, 200);
  assert.equal((await new Parse.Query(Parse.User).get(user.id, master)).get('emailVerified'), true);
});

test('a signed-in user cannot change the address or user name of its account', async () => {
  const a = await newUser();
  const b = await newUser();
  const changes = [
    ['another user name', { username: 'someone-else' }],
    ['another address', { email: uniqueEmail() }],
    ['the address of another account', { email: b.email }],
    ['no address', { email: 'not-an-address' }],
    ['no user name', { username: { __op: 'Delete' } }],
  ];
  for (const [name, body] of changes) {
    const { status, json } = await rest('PUT', `users/${a.user.id}`, { sessionToken: a.options.sessionToken, body });
    assert.equal(status, 400, `${name}: ${JSON.stringify(json)}`);
    assert.equal(json.error, 'The email address and user name of an account cannot be changed', name);
  }
  const stored = await new Parse.Query(Parse.User).get(a.user.id, master);
  assert.deepEqual([stored.get('username'), stored.get('email')], [a.email, a.email]);
  // Sending the columns unchanged (in any case) along with a change of another is fine.
  const same = await rest('PUT', `users/${a.user.id}`, {
    sessionToken: a.options.sessionToken, body: { username: a.email.toUpperCase(), email: a.email, displayName: 'Renamed' },
  });
  assert.equal(same.status, 200, JSON.stringify(same.json));
});
