// The model vendors the AI call can reach, by their ModelVendor value names.
'use strict';

const { VendorError } = require('./http');

const adapters = {
  anthropic: require('./anthropic'),
  xai: require('./xai'),
};

function isKnownVendor(vendor) {
  return Object.prototype.hasOwnProperty.call(adapters, vendor);
}

// The model's answer text. Throws VendorError.
async function askVendor({ vendor, model, prompt, settings, fetchImpl }) {
  if (!isKnownVendor(vendor)) {
    throw new VendorError(`No model vendor named ${JSON.stringify(vendor)}`);
  }
  const config = settings.vendors[vendor];
  if (!config || !config.apiKey) {
    throw new VendorError(`The backend has no API key for ${vendor}`);
  }
  return adapters[vendor].ask({ model, prompt, config, timeoutMs: settings.timeoutMs, fetchImpl });
}

module.exports = { askVendor, isKnownVendor, VendorError };
