// "trel connect" of the real VNS against a stand-in wallet program: a small
// script that the handshake starts from the configured path and that answers
// the request file with approval or denial; without a program the request
// stays unanswered and the (shortened) wait runs out.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync, copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startVns, vnsBinary } from './lib/vns.mjs';
import { boundWalletId, createWallet, dataFolder, registryWallets, waitForTrel } from './lib/trel.mjs';

const running = [];
const folders = [];
after(() => {
  running.forEach((v) => v.kill());
  folders.forEach((f) => rmSync(f, { recursive: true, force: true }));
});

// The stand-in: finds the newest unanswered request, notes where it ran, and
// answers as its mode file says ("approve" names the first registry wallet).
const APPROVER = `
import { readdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
const here = path.dirname(new URL(import.meta.url).pathname);
writeFileSync(path.join(here, 'ran-in.txt'), process.cwd());
const mode = readFileSync(path.join(here, 'mode.txt'), 'utf8').trim();
const data = path.join(process.env.LOCALAPPDATA, 'VelkoNode');
const folder = path.join(data, 'connect');
const deadline = Date.now() + 15000;
const timer = setInterval(() => {
  const open = readdirSync(folder).filter((f) => f.endsWith('.req.json'))
    .map((f) => f.slice(0, -'.req.json'.length))
    .filter((id) => !existsSync(path.join(folder, id + '.rep.json')));
  if (open.length === 0 && Date.now() < deadline) return;
  clearInterval(timer);
  if (open.length === 0) return;
  const wallets = JSON.parse(readFileSync(path.join(data, 'wallets.json'), 'utf8')).wallets;
  const reply = mode === 'approve' ? { ok: true, wallet_id: wallets[0].id } : { ok: false };
  writeFileSync(path.join(folder, open.sort().pop() + '.rep.json'), JSON.stringify(reply));
}, 50);
`;

function standIn(mode) {
  const folder = mkdtempSync(path.join(tmpdir(), 'vns-approver-'));
  folders.push(folder);
  const program = path.join(folder, 'trel-approver.mjs');
  writeFileSync(program, `#!${process.execPath}\n${APPROVER}`);
  chmodSync(program, 0o755);
  writeFileSync(path.join(folder, 'mode.txt'), mode);
  return { program, folder };
}

async function vnsWithUnboundWallet(walletProgram, binary = vnsBinary()) {
  const vns = await startVns({ settings: { wallet_program: walletProgram }, binary });
  running.push(vns);
  await createWallet(vns);
  vns.send('trel unbind');
  await waitForTrel(vns, 'status');
  return vns;
}

function requestFiles(vns) {
  const folder = path.join(dataFolder(vns), 'connect');
  return existsSync(folder) ? readdirSync(folder).filter((f) => f.endsWith('.req.json')).map((f) => path.join(folder, f)) : [];
}

test('an approved connect binds and loads the wallet the program names', async () => {
  const { program, folder } = standIn('approve');
  const vns = await vnsWithUnboundWallet({ path: program, connect_wait_ms: 20000 });
  vns.send('trel connect');
  assert.deepEqual((await waitForTrel(vns, 'connect-pending')).fields, ['connect-pending', 'Approve the connect in Trel.']);
  await vns.waitFor('[VN-PROFILE]', { timeoutMs: 20000 });
  const id = registryWallets(vns)[0].id;
  assert.equal(boundWalletId(vns), id);
  vns.send('trel wif');
  await waitForTrel(vns, 'wif');

  // The program ran in the executable's folder; the request names this app.
  const exeFolder = path.dirname(realpathSync(vnsBinary()));
  assert.equal(readFileSync(path.join(folder, 'ran-in.txt'), 'utf8'), exeFolder);
  const [requestFile] = requestFiles(vns);
  const text = readFileSync(requestFile, 'utf8');
  assert.ok(text.includes('\r\n') && !text.endsWith('\n'));
  const request = JSON.parse(text);
  assert.deepEqual(Object.keys(request), ['app', 'exe', 'id', 'instance', 'ts']);
  assert.equal(request.app, 'VelkoNode');
  assert.equal(request.exe, realpathSync(vnsBinary()));
  assert.equal(request.instance, exeFolder);
  assert.equal(path.basename(requestFile), `${request.id}.req.json`);

  // Bound and loading: a second connect asks nobody.
  vns.send('trel connect');
  vns.send('?profile');
  await vns.waitFor('Auto payments disabled.');
  assert.equal(requestFiles(vns).length, 1);
  await vns.stop();
});

test('a denied connect reports the denial and binds nothing', async () => {
  const { program } = standIn('deny');
  const vns = await vnsWithUnboundWallet({ path: program, connect_wait_ms: 20000 });
  vns.send('trel connect');
  await waitForTrel(vns, 'connect-pending');
  assert.deepEqual((await waitForTrel(vns, 'connect-denied', { timeoutMs: 20000 })).fields, ['connect-denied', 'denied']);
  assert.deepEqual((await waitForTrel(vns, 'error')).fields, ['error', 'error: connect denied in Trel.']);
  assert.equal(boundWalletId(vns), null);
  await vns.stop();
});

test('without a wallet program the request times out', async () => {
  const vns = await vnsWithUnboundWallet({ connect_wait_ms: 1000 });
  vns.send('link wallet');
  await waitForTrel(vns, 'connect-pending');
  assert.deepEqual((await waitForTrel(vns, 'connect-denied')).fields, ['connect-denied', 'timeout']);
  assert.deepEqual((await waitForTrel(vns, 'error')).fields,
    ['error', 'error: Trel did not approve in time. Open Trel and try Connect again.']);
  assert.equal(requestFiles(vns).length, 1);
  assert.equal(boundWalletId(vns), null);
  await vns.stop();
});

// VNS placed in a folder of its own: "Trel" one folder above it approves,
// while the configured program would deny. The one VNS finds itself wins,
// and it runs in VNS's folder.
test('the wallet program one folder up is started before the configured one', async () => {
  const install = realpathSync(mkdtempSync(path.join(tmpdir(), 'vns-install-')));
  folders.push(install);
  const bin = path.join(install, 'bin');
  mkdirSync(bin);
  const binary = path.join(bin, 'VNS');
  try {
    linkSync(vnsBinary(), binary);
  } catch {
    copyFileSync(vnsBinary(), binary);
    chmodSync(binary, 0o755);
  }
  writeFileSync(path.join(install, 'Trel'), `#!${process.execPath}\n${APPROVER}`);
  chmodSync(path.join(install, 'Trel'), 0o755);
  writeFileSync(path.join(install, 'mode.txt'), 'approve');
  const { program: denier } = standIn('deny');
  const vns = await vnsWithUnboundWallet({ path: denier, connect_wait_ms: 20000 }, binary);
  vns.send('trel connect');
  await waitForTrel(vns, 'connect-pending');
  const answer = await waitForTrel(vns, ['paymail', 'connect-denied'], { timeoutMs: 20000 });
  assert.equal(answer.fields[0], 'paymail');
  assert.equal(boundWalletId(vns), registryWallets(vns)[0].id);
  assert.equal(readFileSync(path.join(install, 'ran-in.txt'), 'utf8'), bin);
  await vns.stop();
});
