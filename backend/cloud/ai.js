// Cloud function "sendAiPrompt": relays a review prompt to the model of an enabled agent
// and answers {"result": {"text": <the model's answer>}}. Only signed-in users who run the
// agents of a review may call it, only for a (model, vendor) pair that an enabled Agent row
// names, and only up to a stated prompt size, so neither the public application keys nor any
// signed-up account can spend vendor accounts.
'use strict';

const { AI_RATE_LIMITED } = require('./ai-status');
const { askVendor, isKnownVendor, VendorError } = require('../vendors');
const { aiSettings } = require('../vendors/settings');

const settings = aiSettings();

function refuse(code, message) {
  return new Parse.Error(code, message);
}

function quoted(text) {
  return JSON.stringify(text.length > 100 ? `${text.slice(0, 100)}...` : text);
}

function requireText(params, name, { allowEmpty }) {
  const value = params[name];
  if (typeof value !== 'string' || (!allowEmpty && value === '')) {
    throw refuse(Parse.Error.INVALID_VALUE, `sendAiPrompt needs "${name}" as ${allowEmpty ? 'a' : 'a non-empty'} text`);
  }
  return value;
}

// An Agent row without an "enabled" column counts as enabled, as the application reads it.
async function findEnabledAgent(model, vendor) {
  return new Parse.Query('Agent')
    .equalTo('model', model)
    .equalTo('vendor', vendor)
    .notEqualTo('enabled', false)
    .first({ useMasterKey: true });
}

// Agents are run by a review's creator (the owner of a staged-changes review among them), its
// author or an owner; nobody else has a prompt to send.
async function mayRunAgents(user) {
  const created = await new Parse.Query('Review').equalTo('user', user).first({ useMasterKey: true });
  if (created) return true;
  const steering = await new Parse.Query('ReviewUser').equalTo('user', user)
    .containedIn('role', ['author', 'owner']).first({ useMasterKey: true });
  return Boolean(steering);
}

Parse.Cloud.define('sendAiPrompt', async (request) => {
  const params = { ...request.params };
  // parse-server logs a failed call with all its parameters. The prompt is the users'
  // source code and may run to megabytes, and a chunked run meets rate limits often, so
  // only its length goes to the log.
  if (typeof request.params.prompt === 'string') request.params.prompt = `(${params.prompt.length} characters)`;

  if (!request.user) {
    throw refuse(Parse.Error.OPERATION_FORBIDDEN, 'sendAiPrompt needs a signed-in user');
  }
  if (!(await mayRunAgents(request.user))) {
    throw refuse(Parse.Error.OPERATION_FORBIDDEN, 'sendAiPrompt is for those who run the agents of a review');
  }
  const prompt = requireText(params, 'prompt', { allowEmpty: false });
  const model = requireText(params, 'model', { allowEmpty: true });
  const vendor = requireText(params, 'vendor', { allowEmpty: false });

  if (prompt.length > settings.promptMaxChars) {
    throw refuse(
      Parse.Error.OBJECT_TOO_LARGE,
      `The prompt has ${prompt.length} characters; the backend relays at most ${settings.promptMaxChars}`,
    );
  }
  if (!isKnownVendor(vendor) || !(await findEnabledAgent(model, vendor))) {
    throw refuse(Parse.Error.OPERATION_FORBIDDEN, `No enabled agent uses model ${quoted(model)} of vendor ${quoted(vendor)}`);
  }

  try {
    const text = await askVendor({ vendor, model, prompt, settings });
    return { text };
  } catch (err) {
    if (err instanceof VendorError) {
      throw refuse(err.rateLimited ? AI_RATE_LIMITED : Parse.Error.SCRIPT_FAILED, err.message);
    }
    throw err;
  }
});
