// VNS and the fake network together: VNS starts with every service pointed at
// the fake, and a funded coin is read back through the fake's control API.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFakenet } from './lib/fakenet.mjs';
import { startVns } from './lib/vns.mjs';

const cleanup = [];
after(async () => { for (const f of cleanup.reverse()) await f(); });

test('VNS runs against the fake, which holds a spendable funded coin', async () => {
  const fake = await startFakenet();
  cleanup.push(() => fake.stop());
  const vns = await startVns({ settings: fake.settings });
  cleanup.push(() => vns.kill());

  const address = fake.settings.protocol_addresses.parlo.current;
  const funded = await fake.control.fund(address, 5000);
  await fake.control.confirm();
  const tx = await fake.control.tx(funded.txid);
  assert.equal(tx.confirmed, true);
  assert.equal(tx.outputs[funded.vout].address, address);
  assert.equal(tx.outputs[funded.vout].satoshis, 5000);

  vns.send('?profile');
  await vns.waitFor('Auto payments disabled.');
  const { code } = await vns.stop();
  assert.equal(code, 0);
});
