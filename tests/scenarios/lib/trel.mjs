// Wallets for scenario tests, made the way a user makes them: "trel create"
// and "trel restore" over VNS's pipe, and the registry files they leave.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const SEP = '\x1f';

export const ABANDON_WORDS =
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';

// Waits for the next "[VN-TREL]" line with one of the events; an error line
// also ends the wait and throws with its message.
export async function waitForTrel(vns, events, options = {}) {
  const wanted = Array.isArray(events) ? events : [events];
  const line = await vns.waitFor(
    (l) => l.startsWith(`[VN-TREL]${SEP}`) && [...wanted, 'error'].includes(l.split(SEP)[1]),
    options,
  );
  if (line.fields[0] === 'error' && !wanted.includes('error')) throw new Error(`VNS answered: ${line.fields[1]}`);
  return line;
}

// "trel create": the new wallet's longcode and its twelve words.
export async function createWallet(vns) {
  vns.send('trel create');
  const created = await waitForTrel(vns, 'created');
  const seed = await waitForTrel(vns, 'mnemonic');
  return { longcode: created.fields[1], words: seed.fields[1] };
}

// "trel restore <words>": the restored wallet's longcode.
export async function restoreWallet(vns, words) {
  vns.send(`trel restore ${words}`);
  return (await waitForTrel(vns, 'address-hd')).fields[1];
}

// The data folder VNS of this process uses.
export function dataFolder(vns) {
  return path.join(vns.dataParent, 'VelkoNode');
}

// The registry's wallet entries ([] before the first wallet).
export function registryWallets(vns) {
  try {
    return JSON.parse(readFileSync(path.join(dataFolder(vns), 'wallets.json'), 'utf8')).wallets ?? [];
  } catch {
    return [];
  }
}

// The wallet id this installation's bind file names, or null.
export function boundWalletId(vns) {
  const folder = path.join(dataFolder(vns), 'binds');
  const files = readdirSync(folder).filter((f) => f.endsWith('.json'));
  if (files.length === 0) return null;
  return JSON.parse(readFileSync(path.join(folder, files[0]), 'utf8')).wallet_id ?? null;
}
