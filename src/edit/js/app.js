console.log('✅ app.js 読み込み完了');
