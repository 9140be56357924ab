// The words around the picture, in Russian and in English: the hints, the buttons' names, the key
// row, the messages and the labels screen readers say. The language is the first of the
// browser's (navigator.languages) that the page has words in, English otherwise; the document's
// lang says which. Elements name their words by id: data-words="id" for the text (where "[x]"
// stands for the key x, shown as <kbd>x</kbd>), data-words-label="id" for aria-label and
// data-words-title="id" for title. Other scripts of the page add their own words with add().
//
//   QuizWords.lang           'ru' or 'en'
//   QuizWords.t(id, ...args) the words of id, with {0}, {1}... replaced by args
//   QuizWords.add(words)     { en: { id: text, ... }, ru: { ... } }; fills the elements naming them
//   QuizWords.apply(root)    the words of root's elements (the document by default)
'use strict';

var QuizWords = (function () {
  const words = {
    en: {
      'title': 'Quiz',
      'hint.keys': 'To start, press [Enter], then [Enter] again for the sample test or type a ' +
                   "test's name first. Answer with [1], [2] or [3]. To quit, type [q] and " +
                   '[Enter] at the title screen. Ctrl+Break: [Ctrl]+[Pause] or ' +
                   '[Ctrl]+[Alt]+[B]. Pause: [Pause] or [Ctrl]+[Alt]+[P].',
      'hint.touch': 'To start, tap [Enter], then [Enter] again for the sample test, or tap ' +
                    "[Keyboard] and type a test's name first. Answer with [1], [2] or [3] under " +
                    "the picture, or tap a candidate's row; where a screen waits for any key, " +
                    'tap the picture. To quit, tap [Q] and [Enter] at the title screen.',
      'screen': "The quiz's screen",
      'screen.text': "The screen's text",
      'ended': 'The quiz has ended.',
      'reload': 'Reload the page to start again.',
      'again': 'Start again',
      'keys': 'Keys',
      'answers': 'Answers',
      'key.Enter': 'Enter',
      'key.Escape': 'Esc',
      'key.Backspace': 'Backspace',
      'key.q': 'Q',
      'key.keyboard': 'Keyboard',
      'answer.1': 'Answer 1',
      'answer.2': 'Answer 2',
      'answer.3': 'Answer 3',
      'typing': 'Type here',
      'source.served': 'Tests: the folder of this page.',
      'source.picked': 'Tests: {0} from your disk.',
      'source.inside': 'Test: {0}, inside this file.',
      'pick': 'Open test files…',
      'served': "Use the page's folder",
      'drop': '(or drop the size file and the item file here)',
      'question': 'Question {0} of {1}: {2}',
      'rest.question': 'Question {0} of {1}, waiting for the answer 1, 2 or 3: {2}',
      'rest.line': 'Waiting for a typed line: {0}',
      'rest.key': 'Waiting for any key: {0}',
      'no.wasm': 'This browser cannot run the quiz: it has no WebAssembly.',
      'stopped': 'The quiz stopped ({0}).',
      'blocked': 'This browser does not let a page opened from the disk read the files beside ' +
                 'it, so the quiz cannot start here. Open the page through a web server (for ' +
                 'one, "python3 -m http.server" in its folder, then http://localhost:8000/), or ' +
                 'ask for the quiz as one file ("quiz-make --page"), which opens from the disk.',
      'blocked.tests': 'The program has started; its tests cannot be read from the disk. Pick ' +
                       "the test's two files (the size file and the item file) with " +
                       '"Open test files…" or drop them here.',
    },
    ru: {
      'title': 'Викторина',
      'hint.keys': 'Чтобы начать, нажмите [Enter], затем ещё раз [Enter] для примера теста ' +
                   'или сначала наберите имя теста. Отвечайте клавишами [1], [2] или [3]. ' +
                   'Чтобы выйти, наберите [q] и [Enter] на заставке. Ctrl+Break: ' +
                   '[Ctrl]+[Pause] или [Ctrl]+[Alt]+[B]. Пауза: [Pause] или [Ctrl]+[Alt]+[P].',
      'hint.touch': 'Чтобы начать, коснитесь [Enter], затем ещё раз [Enter] для примера теста ' +
                    'или коснитесь [Клавиатура] и сначала наберите имя теста. Отвечайте ' +
                    'кнопками [1], [2] или [3] под картинкой или касанием строки ответа; где ' +
                    'экран ждёт любую клавишу, коснитесь картинки. Чтобы выйти, коснитесь [Q] ' +
                    'и [Enter] на заставке.',
      'screen': 'Экран викторины',
      'screen.text': 'Текст экрана',
      'ended': 'Викторина окончена.',
      'reload': 'Чтобы начать снова, обновите страницу.',
      'again': 'Начать снова',
      'keys': 'Клавиши',
      'answers': 'Ответы',
      'key.Enter': 'Enter',
      'key.Escape': 'Esc',
      'key.Backspace': '⌫',
      'key.q': 'Q',
      'key.keyboard': 'Клавиатура',
      'answer.1': 'Ответ 1',
      'answer.2': 'Ответ 2',
      'answer.3': 'Ответ 3',
      'typing': 'Набор текста',
      'source.served': 'Тесты: папка этой страницы.',
      'source.picked': 'Тесты: {0} с вашего диска.',
      'source.inside': 'Тест: {0}, внутри этого файла.',
      'pick': 'Открыть файлы теста…',
      'served': 'Тесты из папки страницы',
      'drop': '(или перетащите сюда файл размеров и файл вопросов)',
      'question': 'Вопрос {0} из {1}: {2}',
      'rest.question': 'Вопрос {0} из {1}, ждёт ответа 1, 2 или 3: {2}',
      'rest.line': 'Ждёт набранной строки: {0}',
      'rest.key': 'Ждёт любой клавиши: {0}',
      'no.wasm': 'Этот браузер не может запустить викторину: в нём нет WebAssembly.',
      'stopped': 'Викторина остановилась ({0}).',
      'blocked': 'Браузер не даёт странице, открытой с диска, читать файлы рядом с ней, и ' +
                 'викторина здесь не запустится. Откройте страницу через веб-сервер (например, ' +
                 '"python3 -m http.server" в её папке, затем http://localhost:8000/) или ' +
                 'попросите викторину одним файлом ("quiz-make --page"): он открывается с диска.',
      'blocked.tests': 'Программа запущена, но тесты с диска не читаются. Выберите два файла ' +
                       'теста (файл размеров и файл вопросов) кнопкой «Открыть файлы теста…» ' +
                       'или перетащите их сюда.',
    },
  };

  function choose() {
    const asked = navigator.languages && navigator.languages.length ? navigator.languages
                                                                    : [navigator.language || ''];
    for (const tag of asked) {
      const base = String(tag).toLowerCase().split('-')[0];
      if (words[base]) return base;
    }
    return 'en';
  }
  const lang = choose();
  document.documentElement.lang = lang;

  function t(id, ...args) {
    const text = words[lang][id] !== undefined ? words[lang][id] : words.en[id];
    if (text === undefined) return id;
    return text.replace(/\{(\d+)\}/g, (all, n) => (args[n] === undefined ? all : String(args[n])));
  }

  // The text with its "[x]" as <kbd> elements.
  function fill(element, text) {
    const parts = text.split(/\[([^\]]+)\]/);
    const nodes = parts.map((part, i) => {
      if (i % 2 === 0) return document.createTextNode(part);
      const key = document.createElement('kbd');
      key.textContent = part;
      return key;
    });
    element.replaceChildren(...nodes);
  }

  // `only`, when given, limits it to those ids: a text the page has set since (a message in
  // #ended) is not put back.
  function apply(root = document, only = null) {
    const wanted = (id) => only === null || only.has(id);
    for (const element of root.querySelectorAll('[data-words]')) {
      if (wanted(element.dataset.words)) fill(element, t(element.dataset.words));
    }
    for (const element of root.querySelectorAll('[data-words-label]')) {
      if (wanted(element.dataset.wordsLabel)) element.setAttribute('aria-label', t(element.dataset.wordsLabel));
    }
    for (const element of root.querySelectorAll('[data-words-title]')) {
      if (wanted(element.dataset.wordsTitle)) element.title = t(element.dataset.wordsTitle);
    }
  }

  function add(more) {
    const added = new Set();
    for (const [language, entries] of Object.entries(more)) {
      words[language] = Object.assign(words[language] || {}, entries);
      for (const id of Object.keys(entries)) added.add(id);
    }
    apply(document, added);
  }

  document.title = t('title');
  return { lang, t, add, apply };
})();
