// The "indexer" command over VNS's pipes: switching writes the choice file
// and prints "[VN-INDEXER]", the same indexer again only reports it, unknown
// words mean the Virodu Dozad, and the file chosen before start is loaded.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startVns } from './lib/vns.mjs';

const running = [];
const roots = [];
after(() => {
  running.forEach((v) => v.kill());
  roots.forEach((r) => rmSync(r, { recursive: true, force: true }));
});

// A scenario root whose userinfo folder exists, optionally with a choice file.
function rootWithChoice(content) {
  const root = mkdtempSync(path.join(tmpdir(), 'vns-indexer-'));
  roots.push(root);
  const userinfo = path.join(root, 'localappdata', 'VelkoNode', 'userinfo');
  mkdirSync(userinfo, { recursive: true });
  const file = path.join(userinfo, 'vn_indexer.txt');
  if (content !== undefined) writeFileSync(file, content);
  return { root, file };
}

async function start(root) {
  const vns = await startVns({ root });
  running.push(vns);
  return vns;
}

test('switching indexers writes the file and tags each switch', async () => {
  const { root, file } = rootWithChoice();
  const vns = await start(root);
  const steps = [
    ['indexer woc', 'woc'],
    ['indexer junglebus', 'junglebus'],
    ['indexer JB', 'junglebus'],
    ['indexer oi', 'oi'],
    ['indexer whatever', 'oi'],
    ['indexer whatsonchain', 'woc'],
  ];
  for (const [line, word] of steps) {
    vns.send(line);
    const { fields } = await vns.waitFor('[VN-INDEXER]');
    assert.deepEqual(fields, [word], line);
    assert.equal(readFileSync(file, 'latin1'), `${word}\r\n`, line);
  }
  assert.ok(!vns.lines.some((l) => l.startsWith('[VN] Indexer') || l.startsWith('Indexer is')), 'console texts stay off the pipe');
  const { code } = await vns.stop();
  assert.equal(code, 0);
});

test('the choice made before start is loaded, and the same indexer again writes nothing', async () => {
  const { root, file } = rootWithChoice('jb\n');
  const vns = await start(root);
  vns.send('indexer junglebus');
  assert.deepEqual((await vns.waitFor('[VN-INDEXER]')).fields, ['junglebus']);
  assert.equal(readFileSync(file, 'latin1'), 'jb\n');
  const mark = vns.mark();
  vns.send('indexer');
  vns.send('Indexer woc');
  vns.send('indexer oracle');
  assert.deepEqual((await vns.waitFor('[VN-INDEXER]')).fields, ['oi']);
  assert.ok(!vns.linesSince(mark).some((l) => l.startsWith('[VN-INDEXER]\x1fwoc')), '"Indexer woc" is not the command');
  assert.equal(readFileSync(file, 'latin1'), 'oi\r\n');
  await vns.stop();
});
