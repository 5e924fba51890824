// Server settings of the AI call, read from the environment. Keys never have a default
// and are never logged; the base URLs default to the vendors' public APIs.
'use strict';

function positiveInt(text, fallback) {
  if (text === undefined || text === '') return fallback;
  const n = Number(text);
  return Number.isSafeInteger(n) && n > 0 ? n : fallback;
}

function aiSettings(env = process.env) {
  return {
    // Largest prompt relayed, in UTF-16 code units (the client's measure). Keep it above
    // the client's chunk size of 475,000 characters.
    promptMaxChars: positiveInt(env.KORVALEN_AI_PROMPT_MAX_CHARS, 2000000),
    // The client gives up after 120 s; the vendor call ends before that so the client
    // gets the backend's own error.
    timeoutMs: positiveInt(env.KORVALEN_AI_VENDOR_TIMEOUT_MS, 110000),
    vendors: {
      anthropic: {
        apiKey: env.KORVALEN_ANTHROPIC_API_KEY || '',
        baseUrl: env.KORVALEN_ANTHROPIC_BASE_URL || 'https://api.anthropic.com',
        maxTokens: positiveInt(env.KORVALEN_ANTHROPIC_MAX_TOKENS, 8192),
      },
      xai: {
        apiKey: env.KORVALEN_XAI_API_KEY || '',
        baseUrl: env.KORVALEN_XAI_BASE_URL || 'https://api.x.ai',
      },
    },
  };
}

module.exports = { aiSettings };
