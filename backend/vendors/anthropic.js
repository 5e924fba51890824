// Anthropic's Messages API: POST /v1/messages with the key in "x-api-key".
'use strict';

const { VendorError, postJson, joinUrl } = require('./http');

const API_VERSION = '2023-06-01';

async function ask({ model, prompt, config, timeoutMs, fetchImpl }) {
  const json = await postJson({
    vendor: 'anthropic',
    url: joinUrl(config.baseUrl, '/v1/messages'),
    headers: { 'x-api-key': config.apiKey, 'anthropic-version': API_VERSION },
    body: { model, max_tokens: config.maxTokens, messages: [{ role: 'user', content: prompt }] },
    timeoutMs,
    secret: config.apiKey,
    fetchImpl,
  });
  if (!Array.isArray(json.content)) {
    throw new VendorError('anthropic sent an answer without content');
  }
  return json.content
    .filter((block) => block && block.type === 'text' && typeof block.text === 'string')
    .map((block) => block.text)
    .join('');
}

module.exports = { ask, API_VERSION };
