// Speaks MathML for the player, with speech-rule-engine, in its ClearSpeak style.
//
// One request a line on standard input, {"markup": "<math ...>", "language": "fr-CA"}; one
// answer a line on standard output, {"speech": "..."} or {"error": "..."}, in the order asked.
// The first line written says whether the engine is there: {"ready": true}, or
// {"ready": false, "error": "..."}, after which the helper ends.
'use strict';

const path = require('path');
const readline = require('readline');

function write(answer) {
  process.stdout.write(JSON.stringify(answer) + '\n');
}

// The engine, wherever npm put it: beside this file, or in a global module folder.
function findEngine() {
  const roots = [];
  if (process.env.NODE_PATH) roots.push(...process.env.NODE_PATH.split(path.delimiter));
  roots.push(path.join(__dirname, 'node_modules'),
             path.resolve(path.dirname(process.execPath), '..', 'lib', 'node_modules'),
             '/usr/local/lib/node_modules', '/usr/lib/node_modules', '/usr/share/nodejs');
  for (const root of roots) {
    if (!root) continue;
    try {
      return require(path.join(root, 'speech-rule-engine'));
    } catch (e) {
      // Not in this folder.
    }
  }
  return null;
}

async function main() {
  const sre = findEngine();
  if (!sre) {
    write({ready: false, error: 'speech-rule-engine is not installed'});
    return;
  }
  // What the engine says about a locale it lacks goes to standard error, not to the answers.
  console.log = console.info = console.warn = console.error;
  const options = {domain: 'clearspeak', style: 'default', modality: 'speech', markup: 'none'};
  let locale = 'en';
  try {
    await sre.setupEngine({...options, locale});
    await sre.engineReady();
  } catch (e) {
    write({ready: false, error: String(e && e.message || e)});
    return;
  }
  write({ready: true});

  // "fr-CA" -> "fr" where the engine speaks it, else English.
  const known = new Set(['af', 'ca', 'da', 'de', 'en', 'es', 'fr', 'hi', 'it', 'ko', 'nb', 'nn', 'sv']);
  const localeOf = (language) => {
    const primary = String(language || '').toLowerCase().split(/[-_]/)[0];
    return known.has(primary) ? primary : 'en';
  };

  let queue = Promise.resolve();
  const lines = readline.createInterface({input: process.stdin, terminal: false});
  lines.on('line', (line) => {
    queue = queue.then(async () => {
      try {
        const request = JSON.parse(line);
        const wanted = localeOf(request.language);
        if (wanted !== locale) {
          await sre.setupEngine({...options, locale: wanted});
          await sre.engineReady();
          locale = wanted;
        }
        write({speech: String(sre.toSpeech(String(request.markup || '')))});
      } catch (e) {
        write({error: String(e && e.message || e)});
      }
    });
  });
  lines.on('close', () => queue.then(() => process.exit(0)));
}

main();
