// Rows the backend starts with, written through the master key. Safe to run on every start:
// an agent is found by name and only updated when the file says something else.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const { enums } = require('./schema');

function readAgents(file) {
  const entries = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (!Array.isArray(entries)) throw new Error(`${file}: expected a list of agents`);
  const names = new Set();
  for (const [i, a] of entries.entries()) {
    const where = `${file}: agent ${i + 1}`;
    if (typeof a.name !== 'string' || !a.name) throw new Error(`${where}: name must be a non-empty text`);
    if (names.has(a.name)) throw new Error(`${where}: name "${a.name}" appears twice`);
    names.add(a.name);
    if (typeof a.model !== 'string' || !a.model) throw new Error(`${where}: model must be a non-empty text`);
    if (!enums.ModelVendor.includes(a.vendor)) {
      throw new Error(`${where}: vendor must be one of ${enums.ModelVendor.join(', ')}`);
    }
    if (typeof a.enabled !== 'boolean') throw new Error(`${where}: enabled must be true or false`);
  }
  return entries;
}

async function seedAgents(Parse, file) {
  const entries = readAgents(file);
  const existing = await new Parse.Query('Agent')
    .containedIn('name', entries.map((a) => a.name))
    .limit(1000)
    .find({ useMasterKey: true });
  const readOnly = new Parse.ACL();
  readOnly.setPublicReadAccess(true);
  const rows = entries.map((a) => {
    const row = existing.find((r) => r.get('name') === a.name) || new Parse.Object('Agent');
    for (const key of ['name', 'model', 'vendor', 'enabled']) {
      if (row.get(key) !== a[key]) row.set(key, a[key]);
    }
    if (!row.getACL() || JSON.stringify(row.getACL().toJSON()) !== JSON.stringify(readOnly.toJSON())) {
      row.setACL(readOnly);
    }
    return row;
  });
  await Parse.Object.saveAll(rows.filter((r) => r.dirty()), { useMasterKey: true });
}

// The tutorial's counterpart: a backend user that never signs in (its password is random and
// kept nowhere). The tutorial adds it to the user's tutorial review and answers in its name.
async function seedTutorialBot(Parse, givenEmail, displayName = 'Tutorial Bot') {
  const email = givenEmail.toLowerCase();
  const existing = await new Parse.Query(Parse.User).equalTo('username', email).first({ useMasterKey: true });
  if (existing) return existing;
  const bot = new Parse.User();
  // Upper case, lower case and digits so that the password rules accept it.
  const password = `Bot${crypto.randomBytes(24).toString('hex')}9z`;
  bot.set({ username: email, email, password, displayName });
  const acl = new Parse.ACL();
  acl.setPublicReadAccess(true);
  bot.setACL(acl);
  await bot.save(null, { useMasterKey: true });
  // Saving a user opens a session; the bot keeps none.
  const sessions = await new Parse.Query(Parse.Session).equalTo('user', bot).find({ useMasterKey: true });
  await Parse.Object.destroyAll(sessions, { useMasterKey: true });
  return bot;
}

module.exports = { seedAgents, seedTutorialBot };
