// The VNS shell over pipes: start-up output, the exit rule, Auto Pay without a
// wallet, and the end of input.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { VnsProcess, startVns, parseTagged, waitForStartupRefresh } from './lib/vns.mjs';
import { ABANDON_WORDS, restoreWallet } from './lib/trel.mjs';

const running = [];
after(() => running.forEach((v) => v.kill()));

function track(vns) {
  running.push(vns);
  return vns;
}

test('start-up output on a pipe, in order', async () => {
  const vns = track(new VnsProcess());
  await vns.waitFor(/Welcome to the Velko!/, { timeoutMs: 20000 });
  await waitForStartupRefresh(vns);
  const all = vns.lines.filter((l) => l !== '');
  // Without a cached balance, start-up hands the balance to the background
  // status refresh; with no wallet it reports an empty status and paymail
  // and the profile again. Its lines may fall anywhere after the balance step.
  const profiles = all.filter((l) => l.startsWith('[VN-PROFILE]'));
  assert.equal(profiles.length, 2);
  assert.equal(profiles[0], profiles[1]);
  const refresh = all.filter((l) => l.startsWith('[VN-TREL]') || l === profiles[1]).slice(-3);
  assert.deepEqual(refresh, ['[VN-TREL]\x1fstatus', '[VN-TREL]\x1fpaymail', profiles[1]]);
  const lastProfile = all.lastIndexOf(profiles[1]);
  const shown = all.filter((l, i) => !l.startsWith('[VN-TREL]') && i !== lastProfile);
  const tags = shown.map((l) => parseTagged(l)?.tag ?? l);
  assert.deepEqual(tags, [
    // a fresh data folder holds no profile file
    '[VN-LOAD]', 'Loading profile.', 'No profile.', '[VN-LOAD]',
    // the status tags: the (empty) contact list of the current user, then the profile
    '[VN-CONTACTS-BEGIN]', '[VN-CONTACTS-END]', '[VN-PROFILE]', '[VN-AUTOPAY]',
    '[VN-LOAD]', '[VN-LOAD]', '[VN-LOAD]', '[VN-LOAD]', 'Welcome to the Velko!',
  ]);
  const loads = shown.filter((l) => l.startsWith('[VN-LOAD]')).map((l) => parseTagged(l).fields[0]);
  assert.deepEqual(loads, ['4', '12', '22', '28', '98', '100']);
  // Without a wallet: empty first field, no channel, no handle, no avatar, not connected.
  assert.deepEqual(parseTagged(shown[6]).fields, ['', '(no channel)', '', '', '0']);
  assert.deepEqual(parseTagged(shown[7]).fields, ['off']);
  // The coloured texts keep their colours on a pipe; every tagged line follows an empty line.
  assert.ok(vns.rawLines.includes('\x1b[32mLoading profile.'));
  assert.ok(vns.rawLines.includes('\x1b[38;5;45mWelcome to the Velko!'));
  // Every tagged line and every block begins after an empty line; a block's
  // rows and end line follow each other directly.
  vns.lines.forEach((l, i) => {
    if (!l.startsWith('[VN-')) return;
    const inBlock = /^\[VN-CONTACT(S-END)?\]/.test(l);
    assert.equal(vns.lines[i - 1] === '', !inBlock, `line ${i}: ${l}`);
  });
  assert.ok(!vns.lines.some((l) => l.includes('Current channel:') || l.includes('>')), 'no console texts on a pipe');
  const { code } = await vns.stop();
  assert.equal(code, 0);
  assert.ok(vns.lines.includes('Exiting program.'));
});

test('only the exact line "exit" ends the program', async () => {
  const vns = track(await startVns());
  for (const line of ['exit\r', ' exit', 'exit ', 'EXIT']) vns.send(line);
  vns.send('?profile');
  await vns.waitFor('Auto payments disabled.');
  assert.equal(vns.child.exitCode, null);
  const { code } = await vns.stop();
  assert.equal(code, 0);
});

test('Auto Pay without a wallet stays off', async () => {
  const vns = track(await startVns());
  vns.send('auto pay on');
  assert.deepEqual((await vns.waitFor('[VN-AUTOPAY]')).fields, ['off']);
  vns.send('auto pay off');
  assert.deepEqual((await vns.waitFor('[VN-AUTOPAY]')).fields, ['off']);
  const mark = vns.mark();
  vns.send('auto pay off');
  assert.deepEqual((await vns.waitFor('[VN-AUTOPAY]')).fields, ['off']);
  vns.send('?profile');
  await vns.waitFor('Auto payments disabled.');
  assert.ok(!vns.linesSince(mark).some((l) => l.includes('Auto payments enabled')));
  assert.ok(!vns.linesSince(mark).some((l) => l.includes('Auto payments disabled.') && l !== 'Auto payments disabled.'));
  await vns.stop();
});

test('"join channel" without a wallet refuses and swallows the channel-name line', async () => {
  const vns = track(await startVns());
  const mark = vns.mark();
  vns.send('join channel');
  vns.send('auto pay off'); // read as the channel name: must not run as a command
  vns.send('?profile');
  await vns.waitFor('Auto payments disabled.');
  const printed = vns.linesSince(mark).filter((l) => l !== '');
  assert.deepEqual(printed, ['Connect Trel first.', 'Current channel: (no channel)', 'Auto payments disabled.']);
  await vns.stop();
});

test('end of input ends the program like "exit"', async () => {
  const vns = track(await startVns());
  vns.closeInput();
  const { code } = await vns.stop({ sendExit: false });
  assert.equal(code, 0);
  assert.ok(vns.lines.includes('Exiting program.'));
});

test('a malformed settings file stops VNS with its name on stderr', async () => {
  const vns = track(new VnsProcess({ env: { VN_SETTINGS_FILE: '/nonexistent/vn-settings.json' } }));
  const { code } = await vns.stop({ sendExit: false });
  assert.notEqual(code, 0);
  assert.match(vns.stderr, /\/nonexistent\/vn-settings\.json/);
  assert.deepEqual(vns.lines, []);
});

test('"display channels" is answered and unknown lines print nothing', async () => {
  const vns = track(await startVns());
  const mark = vns.mark();
  vns.send('no such command');
  vns.send('display channels');
  await vns.waitFor('Displaying channels...');
  assert.deepEqual(vns.linesSince(mark), ['Displaying channels...']);
  await vns.stop();
});

test('"join channel" with Auto Pay off shows the reminder and still consumes the channel-name line', async () => {
  const vns = track(await startVns());
  await restoreWallet(vns, ABANDON_WORDS);
  vns.send('join channel');
  vns.send('exit'); // the channel name VelkoNode sends: must not end the program
  vns.send('display channels');
  await vns.waitFor(/^Turn Auto Pay on via the Settings/);
  await vns.waitFor('Displaying channels...');
  assert.equal(vns.child.exitCode, null);
  const { code } = await vns.stop();
  assert.equal(code, 0);
});
