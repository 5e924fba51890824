'use strict';

// A save the server has acknowledged is kept, whatever process ends right after it. Runs on a
// backend of its own, since it ends that backend's processes.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { ownBackend, waitUntil } = require('./own_backend');

test('every acknowledged save is kept through kill -9 of PostgreSQL and of parse-server', { timeout: 300000 }, async (t) => {
  const backend = await ownBackend(t, { offset: 6, env: { KORVALEN_BACKEND_INSTANCES: '1' } });
  const save = (client, seq) => backend.request('POST', '/classes/DurabilityProbe', { client, seq }, { master: true });
  assert.equal((await save('setup', 0)).status, 201, 'the probe class is made before the clients start');

  const acknowledged = [];
  let saving = true;
  // One lane of a client saves one row after another, as fast as the server answers, and counts
  // a row only once the server has acknowledged it.
  async function client(name) {
    for (let seq = 1; saving; seq++) {
      const reply = await save(name, seq);
      if (reply.status === 201) acknowledged.push(reply.body.objectId);
      else await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
  // Each client keeps a few saves in flight, as the application does when it sends a batch of
  // annotations: the more commits a crash can meet, the surer a lost one shows.
  const lanes = 6;
  const clients = Promise.all(['first', 'second'].flatMap((name) =>
    Array.from({ length: lanes }, (_, lane) => client(`${name}-${lane}`))));
  try {
    const moreSaves = async (count) => {
      const target = acknowledged.length + count;
      await waitUntil(`${count} more acknowledged saves`, () => acknowledged.length >= target, 60000);
    };
    await moreSaves(300);
    await backend.killPostgres();
    await backend.run('start');
    await moreSaves(300);
    process.kill(backend.pid('server.pid'), 'SIGKILL');
    await backend.run('start');
    await moreSaves(100);
  } finally {
    saving = false;
    await clients;
  }

  const kept = new Set(await backend.withDatabase(async (db) =>
    (await db.query('select "objectId" from "DurabilityProbe"')).rows.map((row) => row.objectId)));
  const lost = acknowledged.filter((id) => !kept.has(id));
  assert.deepEqual(lost, [], `${lost.length} of ${acknowledged.length} acknowledged rows are gone`);
});
