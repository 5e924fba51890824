// xAI's OpenAI-style chat completions: POST /v1/chat/completions with a bearer key.
'use strict';

const { VendorError, postJson, joinUrl } = require('./http');

async function ask({ model, prompt, config, timeoutMs, fetchImpl }) {
  const json = await postJson({
    vendor: 'xai',
    url: joinUrl(config.baseUrl, '/v1/chat/completions'),
    headers: { authorization: `Bearer ${config.apiKey}` },
    body: { model, messages: [{ role: 'user', content: prompt }], stream: false },
    timeoutMs,
    secret: config.apiKey,
    fetchImpl,
  });
  const choice = Array.isArray(json.choices) ? json.choices[0] : undefined;
  const content = choice && choice.message ? choice.message.content : undefined;
  if (content === null || content === undefined) return '';
  if (typeof content !== 'string') {
    throw new VendorError('xai sent an answer without text');
  }
  return content;
}

module.exports = { ask };
