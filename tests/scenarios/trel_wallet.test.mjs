// The wallet commands over the pipe of the real VNS: a created wallet's seed
// shown once and stored nowhere in clear, its restore in another data folder,
// the standard words typed carelessly, and the binding across restarts.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startVns } from './lib/vns.mjs';
import { ABANDON_WORDS, boundWalletId, createWallet, registryWallets, restoreWallet, waitForTrel } from './lib/trel.mjs';

const vectors = JSON.parse(readFileSync(new URL('../data/walletcmd/abandon_accounts.json', import.meta.url), 'utf8')).keys;
const running = [];
after(() => running.forEach((v) => v.kill()));

async function start(options) {
  const vns = await startVns(options);
  running.push(vns);
  return vns;
}

function everyFileUnder(folder) {
  return readdirSync(folder, { recursive: true })
    .map((name) => path.join(folder, name))
    .filter((file) => statSync(file).isFile())
    .map((file) => readFileSync(file, 'latin1'))
    .join('\n');
}

async function wifOf(vns, argument) {
  vns.send(`trel wif ${argument}`);
  return (await waitForTrel(vns, 'wif')).fields[1];
}

test('a created wallet restores in another data folder with the same keys', async () => {
  const a = await start();
  const mark = a.mark();
  const { longcode, words } = await createWallet(a);
  const shown = a.linesSince(mark).filter((l) => l !== '');
  assert.deepEqual(shown.map((l) => l.split('\x1f').slice(0, 2).join(' ')), ['[VN-TREL] created', '[VN-TREL] mnemonic']);
  assert.equal(words.split(' ').length, 12);
  const wif = await wifOf(a, 'market 5');
  // The words went to the pipe once and nowhere else.
  assert.ok(!everyFileUnder(a.root).includes(words));
  assert.ok(!a.stderr.includes(words));
  assert.deepEqual(registryWallets(a).map((w) => w.name), ['New wallet']);
  assert.equal(boundWalletId(a), registryWallets(a)[0].id);
  await a.stop();

  const b = await start();
  const careless = `  ${words.toUpperCase().split(' ').join('  \t')}  `;
  assert.equal(await restoreWallet(b, careless), longcode);
  assert.equal(await wifOf(b, 'market 5'), wif);
  assert.deepEqual(registryWallets(b).map((w) => w.name), ['Restored']);
  await b.stop();
});

test('the standard words give the standard wallet, and the binding outlives a restart', async () => {
  const root = mkdtempSync(path.join(tmpdir(), 'vns-trel-'));
  try {
    const first = await start({ root });
    const typed = ABANDON_WORDS.split(' ').map((w, i) => (i % 2 ? w.toUpperCase() : w[0].toUpperCase() + w.slice(1))).join(' ');
    assert.equal(await restoreWallet(first, `  ${typed}`), vectors["m/44'/236'/1'/0/0"].address);
    await first.stop();

    // Bound through the bind file.
    const second = await start({ root });
    assert.equal(await wifOf(second, 'ord 2'), vectors["m/44'/236'/5'/0/2"].wif);
    second.send('trel unbind');
    await waitForTrel(second, 'status');
    assert.equal(boundWalletId(second), null);
    await second.stop();

    // The only registry wallet binds again at start-up; with two, none does.
    const third = await start({ root });
    assert.equal(await wifOf(third, 'zpt'), vectors["m/44'/236'/0'/0/0"].wif);
    await createWallet(third);
    third.send('trel unbind');
    await waitForTrel(third, 'status');
    await third.stop();

    const fourth = await start({ root });
    fourth.send('trel wif');
    assert.equal((await waitForTrel(fourth, 'error')).fields[1], 'error: no Trel wallet. Use trel create.');
    assert.equal(registryWallets(fourth).length, 2);
    fourth.send(`trel select ${registryWallets(fourth)[0].id}`);
    assert.equal(await wifOf(fourth, ''), vectors["m/44'/236'/1'/0/0"].wif);
    await fourth.stop();
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('help prints nothing on the pipe and lines outside the table go on down the chain', async () => {
  const vns = await start();
  const mark = vns.mark();
  for (const line of ['trel', 'trel help', 'trel pay', 'trel create ', 'Trel create']) vns.send(line);
  vns.send('?profile');
  await vns.waitFor('Auto payments disabled.');
  const before = vns.linesSince(mark).filter((l) => l !== '');
  assert.ok(!before.some((l) => l.startsWith('[VN-TREL]') || l.startsWith('trel ')), before.join('\n'));
  assert.equal(registryWallets(vns).length, 0);
  await vns.stop();
});
