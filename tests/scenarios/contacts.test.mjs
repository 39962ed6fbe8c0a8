// The contact commands through the real VNS: each change answers with its text
// and sends the whole list to VelkoNode as one framed block.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startVns } from './lib/vns.mjs';

const running = [];
after(() => running.forEach((v) => v.kill()));

// Reads one framed contacts block: the [VN-CONTACT] fields between its tags.
async function contactsBlock(vns) {
  await vns.waitFor('[VN-CONTACTS-BEGIN]');
  const entries = [];
  for (;;) {
    const { tag, fields } = await vns.waitFor((l) => l.startsWith('[VN-CONTACT'));
    if (tag === '[VN-CONTACTS-END]') return entries;
    assert.equal(tag, '[VN-CONTACT]');
    entries.push(fields);
  }
}

test('contact commands answer and resend the list', async () => {
  const vns = await startVns();
  running.push(vns);
  vns.send('friend @Bob');
  assert.deepEqual(await contactsBlock(vns), [['friend', 'Bob', 'Bob']]);
  await vns.waitFor("Handle 'Bob' has been added as a friend.");
  vns.send('block $carol');
  assert.deepEqual(await contactsBlock(vns), [['friend', 'Bob', 'Bob'], ['block', 'carol', 'carol']]);
  await vns.waitFor("Handle 'carol' has been blocked.");
  vns.send('block bob');
  assert.deepEqual(await contactsBlock(vns), [['block', 'bob', 'bob'], ['block', 'carol', 'carol']]);
  await vns.waitFor("Handle 'bob' has been blocked.");
  vns.send('unfriend two words');
  await vns.waitFor('Usage: unfriend <handle>');
  vns.send('list contacts');
  assert.equal((await contactsBlock(vns)).length, 2);
  // Without a wallet there is no user: nothing is written to disk.
  assert.ok(!existsSync(path.join(vns.dataParent, 'VelkoNode', 'userinfo', 'contacts.txt')));
  const { code } = await vns.stop();
  assert.equal(code, 0);
});
